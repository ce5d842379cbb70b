/*
 * Shows how far measured colour points lie from a reference colour: a plane for the X and Y
 * differences and a bar for L, with tolerance marks, or gradients around the reference colour. The
 * constructor binds the fields to automation properties and stored settings and exposes the point
 * methods. Draw refreshes the monitor data first and then picks a solid fill, the DrawPlane and
 * DrawBar pair, or the gradient pair, according to m_renderType. The gradient images are kept in
 * m_planeCache and m_barCache and rebuilt when their dirty flag is set or their size changes, so
 * code that changes what they depend on must raise those flags.
 */
#include "controls/deltagauge/DeltaGaugeCtrl.h"

#include "controls/common/OleColor.h"

#include "platform/codepage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ctl;
using namespace plat::automation;

namespace {

// Method ids follow directly on property ids 1 to 18 registered in the constructor.
constexpr DISPID kAddPoint = 19, kRemovePoint = 20, kGetPointFromColor = 21, kGetPointColor = 22, kSetPointColor = 23,
                 kGetPoint = 24, kSetPoint = 25, kSetRefPoint = 26, kGetRefPoint = 27, kGetPointCount = 28,
                 kRemoveAll = 29, kSetChromavel = 30, kGetRefPointColor = 31;

// Builds an axis label with blanks around it to keep it off the lines: "C" and 1 give " C 1.00 ".
// Only the number passes through the fixed buffer, so the length of the axis text does not matter.
QString Label(const std::string& text, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.02f ", value);
    return " " + plat::ToQ(text) + QString::fromLatin1(buf);
}

// In an OLE colour the top byte selects how the rest is read. Clearing it makes a computed value
// count as plain RGB.
QColor FromRgb(std::uint32_t rgb)
{
    return TranslateColor(rgb & 0x00FFFFFF);
}

} // namespace

CovDeltaGaugeCtrl::CovDeltaGaugeCtrl(QWidget* parent) : ControlBase(parent)
{
    using F = PageField;
    SetFacts({"ovDeltaGauge",
              "1.0.1",
              {.general =
                   {
                       {213, "Render mode", "RenderMode", F::List, 0, 0, {"0 - None", "1 - Lab", "2 - LCH"}},
                       {211, "Show axes value", "ShowAxesVal", F::Check},
                       {201, "Plane XY width", "PlaneXYWidth", F::Number},
                       {202, "Border space", "BorderSpace", F::Range, 0, 100},
                       {209, "Point radius", "PointRadius", F::Range, 3, 30},
                       {210, "Limit %", "LimitPerc", F::Range, 0, 100},
                       {203, "L min", "LMin", F::Real, -100, 0},
                       {204, "L max", "LMax", F::Real, 0, 100},
                       {205, "X min", "XMin", F::Real, -100, 0},
                       {206, "X max", "XMax", F::Real, 0, 100},
                       {207, "Y min", "YMin", F::Real, -100, 0},
                       {208, "Y max", "YMax", F::Real, 0, 100},
                   },
               .stockPages = {StockPage::Font, StockPage::Color},
               .colorProps = {"BackColor", "ForeColor", "LAreaColor", "LimitColor"},
               .fontProps = {"Font"}}});
    // GetRefPointColor passes m_monitor to the colour conversion and can be called before the
    // first Draw, so the structure is set up here.
    ovSetMonitor(&m_monitor, 6, 2);
    AddStock(kStockAppearance | kStockBackColor | kStockBorderStyle | kStockFont | kStockForeColor | kStockHwnd,
             SysColor(COLOR_WINDOW), SysColor(COLOR_WINDOWTEXT));

    auto ch = [this] { Changed(); };
    // These tests serve both the property setters and the stored settings, so both routes accept
    // the same values.
    auto nonNeg = [](std::int32_t v) { return v >= 0; };
    auto positive = [](std::int32_t v) { return v > 0; };
    // Zero is refused on either side, so the lower limits stay below the reference and the upper
    // ones above it.
    auto below0 = [](double v) { return v < 0; };
    auto above0 = [](double v) { return v > 0; };
    PropLong(1, "PlaneXYWidth", &m_planeXYWidth, nonNeg, ch);
    PropLong(2, "BorderSpace", &m_borderSpace, nonNeg, ch);
    PropDouble(3, "LMin", &m_lMin, below0, ch);
    PropDouble(4, "LMax", &m_lMax, above0, ch);
    PropDouble(5, "XMin", &m_xMin, below0, ch);
    PropDouble(6, "XMax", &m_xMax, above0, ch);
    PropDouble(7, "YMin", &m_yMin, below0, ch);
    PropDouble(8, "YMax", &m_yMax, above0, ch);
    // Changes made under the lock were not painted, so releasing it invalidates directly; setting
    // it does not.
    PropBool(9, "LockRedraw", &m_lockRedraw, [this] {
        SetModifiedFlag();
        if (!m_lockRedraw)
            InvalidateControl();
    });
    // Radius 1 and 2 are accepted here although the property page starts at 3.
    PropLong(10, "PointRadius", &m_pointRadius, positive, ch);
    PropString(11, "TextX", &m_textX, ch);
    PropString(12, "TextY", &m_textY, ch);
    PropBool(13, "ShowAxesVal", &m_showAxesVal, ch);
    PropLong(14, "LAreaColor", &m_lAreaColor, {}, ch);
    // At most 100 percent, because DrawPlane shrinks the inner limit curve by this share and more
    // would give negative radii.
    PropLong(
        15, "LimitPerc", &m_limitPerc, [](std::int32_t v) { return v >= 0 && v <= 100; }, ch);
    PropLong(16, "LimitColor", &m_limitColor, {}, ch);
    // A new render mode or type discards both gradient caches.
    PropLongVia(
        17, "RenderMode", [this] { return m_renderMode; }, [](std::int32_t n) { return n >= 0 && n <= 2; },
        [this](std::int32_t n) {
            // Compare before assigning: writing the same mode again keeps the cached gradients,
            // though the control is still marked modified and repainted.
            if (n != m_renderMode)
                m_planeDirty = m_barDirty = true;
            m_renderMode = n;
            Changed();
        });
    // Types 0, 2 and 3 are the ones Draw has a branch for, and the setter takes no others.
    PropLongVia(
        18, "RenderType", [this] { return m_renderType; }, [](std::int32_t n) { return n == 0 || n == 2 || n == 3; },
        [this](std::int32_t n) {
            if (n != m_renderType)
                m_planeDirty = m_barDirty = true;
            m_renderType = n;
            Changed();
        });

    // The arguments arrive as colour, L, X, Y.
    m_disp.Method(kAddPoint, "AddPoint", 4, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t col = 0;
        double l = 0, x = 0, y = 0;
        if (!ArgLong(a, 0, col) || !ArgDouble(a, 1, l) || !ArgDouble(a, 2, x) || !ArgDouble(a, 3, y))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(AddPoint(std::uint32_t(col), l, x, y));
        return S_OK;
    });
    m_disp.Method(kRemovePoint, "RemovePoint", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(RemovePoint(i));
        return S_OK;
    });
    m_disp.Method(kGetPointFromColor, "GetPointFromColor", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t c = 0;
        if (!ArgLong(a, 0, c))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(GetPointFromColor(std::uint32_t(c)));
        return S_OK;
    });
    m_disp.Method(kGetPointColor, "GetPointColor", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        // The "no such point" colour 0xFFFFFFFF reaches the caller as -1.
        out = std::int32_t(GetPointColor(i));
        return S_OK;
    });
    m_disp.Method(kSetPointColor, "SetPointColor", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, c = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, c))
            return DISP_E_TYPEMISMATCH;
        out = SetPointColor(i, std::uint32_t(c));
        return S_OK;
    });
    m_disp.Method(kGetPoint, "GetPoint", 4, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        double l = 0, x = 0, y = 0;
        bool ok = GetPoint(i, &l, &x, &y);
        // The three outputs are written only for an existing point, so a failed call leaves the
        // caller's variables alone.
        if (ok) {
            a[1] = l;
            a[2] = x;
            a[3] = y;
        }
        out = ok;
        return S_OK;
    });
    m_disp.Method(kSetPoint, "SetPoint", 4, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        double l = 0, x = 0, y = 0;
        if (!ArgLong(a, 0, i) || !ArgDouble(a, 1, l) || !ArgDouble(a, 2, x) || !ArgDouble(a, 3, y))
            return DISP_E_TYPEMISMATCH;
        out = SetPoint(i, l, x, y);
        return S_OK;
    });
    m_disp.Method(kSetRefPoint, "SetRefPoint", 3, [this](std::vector<Variant>& a, Variant&) -> HRESULT {
        double l = 0, x = 0, y = 0;
        if (!ArgDouble(a, 0, l) || !ArgDouble(a, 1, x) || !ArgDouble(a, 2, y))
            return DISP_E_TYPEMISMATCH;
        SetRefPoint(l, x, y);
        return S_OK;
    });
    // There is always a reference point, so this needs no success result and overwrites all three
    // arguments.
    m_disp.Method(kGetRefPoint, "GetRefPoint", 3, [this](std::vector<Variant>& a, Variant&) -> HRESULT {
        a[0] = m_ref.L;
        a[1] = m_ref.X;
        a[2] = m_ref.Y;
        return S_OK;
    });
    m_disp.Method(kGetPointCount, "GetPointCount", 0, [this](std::vector<Variant>&, Variant& out) -> HRESULT {
        out = std::int32_t(GetPointCount());
        return S_OK;
    });
    m_disp.Method(kRemoveAll, "RemoveAll", 0, [this](std::vector<Variant>&, Variant&) -> HRESULT {
        RemoveAll();
        return S_OK;
    });
    m_disp.Method(kSetChromavel, "SetChromavel", 1, [](std::vector<Variant>&, Variant& out) -> HRESULT {
        out = true;
        return S_OK;
    });
    m_disp.Method(kGetRefPointColor, "GetRefPointColor", 0, [this](std::vector<Variant>&, Variant& out) -> HRESULT {
        out = std::int32_t(GetRefPointColor());
        return S_OK;
    });

    // The stream order after the stock block.
    PxLong("PlaneXYWidth", &m_planeXYWidth, 100, nonNeg);
    // Settings follow one another by position here, so a new one inserted in the middle would
    // shift those after it.
    PxLong("BorderSpace", &m_borderSpace, 2, nonNeg);
    // The tolerance defaults of 1 either side make HalfRange 100 while the limit is 0.
    PxDouble("LMin", &m_lMin, -1.0, below0);
    PxDouble("LMax", &m_lMax, 1.0, above0);
    PxDouble("XMin", &m_xMin, -1.0, below0);
    PxDouble("XMax", &m_xMax, 1.0, above0);
    PxDouble("YMin", &m_yMin, -1.0, below0);
    PxDouble("YMax", &m_yMax, 1.0, above0);
    PxLong("PointRadius", &m_pointRadius, 5, positive);
    PxLong("LimitPerc", &m_limitPerc, 0, [](std::int32_t v) { return v >= 0 && v <= 100; });
    PxLong("LAreaColor", &m_lAreaColor, 0xC0C0C0, {}, PropExchange::Type::Color);
    PxLong("LimitColor", &m_limitColor, 0xC0C0C0, {}, PropExchange::Type::Color);
    PxString("TextX", &m_textX, "C");
    PxString("TextY", &m_textY, "H");
    // Render type 1 is only ever persisted.
    PxLong("RenderType", &m_renderType, 0, [](std::int32_t v) { return v >= 0 && v <= 3; });
    // This fills m_renderMode through its address and does not pass through the property setter
    // that raises the dirty flags.
    PxLong("RenderMode", &m_renderMode, 0, [](std::int32_t v) { return v >= 0 && v <= 2; });
    PxBool("ShowAxesVal", &m_showAxesVal, true);
    PxBool("LockRedraw", &m_lockRedraw, false);
}

// Raises both flags so that the next gradient paint starts from the current settings instead of an
// older image.
void CovDeltaGaugeCtrl::OnResetState()
{
    m_planeDirty = m_barDirty = true;
}

// Common callback of the property setters. The modified flag does not depend on LockRedraw; the
// repaint does.
void CovDeltaGaugeCtrl::Changed()
{
    SetModifiedFlag();
    Repaint();
}

// Skips the request while locked; the LockRedraw setter makes up for it later.
void CovDeltaGaugeCtrl::Repaint()
{
    if (!m_lockRedraw)
        InvalidateControl();
}

// Returns the new point's zero-based index. The gradient caches stay valid, because the gradient
// views show the reference and not the measured points.
long CovDeltaGaugeCtrl::AddPoint(std::uint32_t col, double l, double x, double y)
{
    m_points.push_back({col, l, x, y});
    Repaint();
    return long(m_points.size()) - 1;
}

// Returns how many points are left, also when the index was bad and nothing was removed. Points
// after the removed one move down by one index.
long CovDeltaGaugeCtrl::RemovePoint(long i)
{
    if (i >= 0 && i < long(m_points.size())) {
        m_points.erase(m_points.begin() + i);
        Repaint();
    }
    return long(m_points.size());
}

// Exact match on the stored number, first hit wins, -1 if none. Points that share a colour cannot
// be told apart this way.
long CovDeltaGaugeCtrl::GetPointFromColor(std::uint32_t col) const
{
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].color == col)
            return long(i);
    return -1;
}

std::uint32_t CovDeltaGaugeCtrl::GetPointColor(long i) const
{
    return i >= 0 && i < long(m_points.size()) ? m_points[size_t(i)].color : 0xFFFFFFFFu;
}

// Changes the fill of the disc alone; L, X and Y keep their values.
bool CovDeltaGaugeCtrl::SetPointColor(long i, std::uint32_t col)
{
    if (i < 0 || i >= long(m_points.size()))
        return false;
    m_points[size_t(i)].color = col;
    Repaint();
    return true;
}

// Null pointers are skipped, so a caller can fetch a single coordinate.
bool CovDeltaGaugeCtrl::GetPoint(long i, double* l, double* x, double* y) const
{
    if (i < 0 || i >= long(m_points.size()))
        return false;
    const CGaugePoint& pt = m_points[size_t(i)];
    if (l)
        *l = pt.L;
    if (x)
        *x = pt.X;
    if (y)
        *y = pt.Y;
    return true;
}

// Coordinates are stored without a range test. DrawPlane and DrawBar hold outliers at the edge
// when painting, so the true value can still be read back.
bool CovDeltaGaugeCtrl::SetPoint(long i, double l, double x, double y)
{
    if (i < 0 || i >= long(m_points.size()))
        return false;
    CGaugePoint& pt = m_points[size_t(i)];
    pt.L = l;
    pt.X = x;
    pt.Y = y;
    Repaint();
    return true;
}

void CovDeltaGaugeCtrl::SetRefPoint(double l, double x, double y)
{
    // The plane image depends on the reference L and the bar image on its a and b. Both flags are
    // raised for a change in any coordinate, which also covers LCH mode, where a and b come from a
    // conversion.
    if (l != m_ref.L || x != m_ref.X || y != m_ref.Y)
        m_planeDirty = m_barDirty = true;
    m_ref.L = l;
    m_ref.X = x;
    m_ref.Y = y;
    Repaint();
}

void CovDeltaGaugeCtrl::GetRefPoint(double* l, double* x, double* y) const
{
    if (l)
        *l = m_ref.L;
    if (x)
        *x = m_ref.X;
    if (y)
        *y = m_ref.Y;
}

// Removes the measured points; the reference stays, so the gradient caches need no rebuild.
void CovDeltaGaugeCtrl::RemoveAll()
{
    m_points.clear();
    Repaint();
}

// Gives the reference as Lab whatever the mode. In mode 2 the stored triple is LCH and has to be
// converted; otherwise X and Y are taken as a and b directly.
LabValue CovDeltaGaugeCtrl::RefLab() const
{
    LabValue v{m_ref.L, m_ref.X, m_ref.Y};
    if (m_renderMode == 2) {
        LabValue lab{};
        ovLCHToLab(&lab, &v);
        return lab;
    }
    return v;
}

// Mode 0 has no colour space for the reference, so the result is 0. Otherwise the conversion uses
// the monitor and gamma data last loaded, normally by Draw.
std::uint32_t CovDeltaGaugeCtrl::GetRefPointColor() const
{
    if (m_renderMode == 0)
        return 0;
    LabValue lab = RefLab();
    return ovLabToRGB(&lab, &m_monitor, &m_gamma, nullptr);
}

// dL shifts the lightness: DrawBar passes 10 and -10 to get a lighter strip at the top and a
// darker one at the bottom.
QColor CovDeltaGaugeCtrl::RefColor(double dL) const
{
    LabValue lab = RefLab();
    lab.L += dL;
    return FromRgb(ovLabToRGB(&lab, &m_monitor, &m_gamma, nullptr));
}

// Half the plane's scale in hundredths, the same for both axes so that they stay comparable. The
// largest of the four limits decides: with all limits at 1 and a limit percentage of 50 it is 150,
// and the axis labels read 1.50.
int CovDeltaGaugeCtrl::HalfRange() const
{
    double p = m_limitPerc / 100.0;
    double xp = m_xMax * 100, xm = m_xMin * 100, yp = m_yMax * 100, ym = m_yMin * 100;
    // The limit ellipse reaches (1 + p) on both sides of each axis; a
    // tiny tolerance still keeps one unit so the scales stay finite.
    int s = std::max({TruncPx(std::fabs(xp * (1 + p))), TruncPx(std::fabs(xm * (1 + p))),
                      TruncPx(std::fabs(ym * (1 + p))), TruncPx(std::fabs(yp * (1 + p)))});
    return std::max(s, 1);
}

// Draws a filled disc with a black outline around x, y. The brush is cleared afterwards so that
// shapes drawn next stay hollow.
void CovDeltaGaugeCtrl::Circle(QPainter& p, int x, int y, int r, std::uint32_t fill)
{
    p.setPen(Qt::black);
    p.setBrush(TranslateColor(fill));
    Ellipse(p, x - r, y - r, x + r, y + r);
    p.setBrush(Qt::NoBrush);
}

void CovDeltaGaugeCtrl::Draw(QPainter& p, const QRect& bounds)
{
    // Must run before RefColor or a gradient is used below, as they convert with these two
    // structures.
    ovReadRegister(&m_monitor, &m_gamma);
    WRect B = WRect::From(bounds);
    p.save();
    if (m_renderType == 2) {
        // Solid view: the whole area takes the reference colour, or the background colour in mode
        // 0, where no reference colour can be worked out.
        p.fillRect(bounds, m_renderMode == 0 ? TranslateColor(m_backColor) : RefColor());
    } else if (m_renderType == 0 || m_renderType == 3) {
        p.setFont(ToQFont(m_font));
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.fillRect(bounds, TranslateColor(m_backColor));
        const int bs = Px(m_borderSpace), plane = Px(m_planeXYWidth);
        // The plane has a fixed width and the bar gets what remains. With border 2, plane 100 and
        // left edge 0, P spans 2 to 102 and Q starts at 104, one border further on.
        WRect P{B.left + bs, B.top + bs, 0, B.bottom - bs};
        P.right = P.left + plane;
        WRect Q{B.left + 2 * bs + plane, P.top, B.right - bs, P.bottom};
        FrameRect(p, P);
        if (m_renderType == 0)
            DrawPlane(p, P);
        else
            DrawPlaneGradient(p, P);
        // DrawPlaneGradient leaves a white pen behind, so without this the bar's outline would be
        // white.
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        FrameRect(p, Q);
        if (m_renderType == 0)
            DrawBar(p, Q);
        else
            DrawBarGradient(p, Q);
    }
    p.restore();
}

// P is a copy, so shrinking it here does not affect the bar that Draw places beside it.
void CovDeltaGaugeCtrl::DrawPlane(QPainter& p, WRect P)
{
    p.save();
    const int R = Px(m_pointRadius);
    const double pc = m_limitPerc / 100.0;
    const int s = HalfRange();
    // In Lab and LCH modes the plane gets a rim in the reference colour. With R = 5 the rim is
    // four lines deep, the black frame comes fifth, and the plot starts after it.
    if (m_renderMode == 1 || m_renderMode == 2) {
        p.setPen(Qt::black);
        FrameRect(p, {P.left + R - 1, P.top + R - 1, P.right - R + 1, P.bottom - R + 1});
        p.setPen(RefColor());
        for (int i = 0; i < R - 1; ++i) {
            Line(p, P.left, P.top + i, P.right, P.top + i);
            Line(p, P.left, P.bottom - 1 - i, P.right, P.bottom - 1 - i);
            Line(p, P.left + i, P.top, P.left + i, P.bottom);
            Line(p, P.right - 1 - i, P.top, P.right - 1 - i, P.bottom);
        }
        P = P.Inflated(-R, -R);
    }
    // A very small control or a large radius can leave nothing inside the rim. The saved painter
    // state has to be restored on this way out too.
    if (P.Empty()) {
        p.restore();
        return;
    }
    p.setClipRect(P.Q(), Qt::IntersectClip);
    const int yc = P.top + (P.bottom - P.top) / 2;
    const int xc = P.left + (P.right - P.left) / 2;
    p.setPen(Qt::black);
    Line(p, P.left, yc, P.right, yc);
    Line(p, xc, P.top, xc, P.bottom);

    if (m_showAxesVal) {
        p.setPen(TranslateColor(m_foreColor));
        const int single = Qt::TextSingleLine;
        // Labels lie at the axis ends on alternating sides: positive X right and above, negative X
        // left and below, positive Y top and left, negative Y bottom and right.
        p.drawText(WRect{P.left, P.top, P.right, yc}.Q(), single | Qt::AlignRight | Qt::AlignBottom,
                   Label(m_textX, s / 100.0));
        p.drawText(WRect{P.left, yc, P.right, P.bottom}.Q(), single | Qt::AlignLeft | Qt::AlignTop,
                   Label(m_textX, -s / 100.0));
        p.drawText(WRect{P.left, P.top, xc, P.bottom}.Q(), single | Qt::AlignRight | Qt::AlignTop,
                   Label(m_textY, s / 100.0));
        p.drawText(WRect{xc, P.top, P.right, P.bottom}.Q(), single | Qt::AlignLeft | Qt::AlignBottom,
                   Label(m_textY, -s / 100.0));
    }

    // Two radii stay free on each side so that discs at the end of the scale fit. Width 100, R 5
    // and s 100 give 80 / 200 = 0.4 pixels per hundredth, so X = 1 lies 40 pixels right of centre.
    // sy is negative because pixel rows grow downwards.
    const double w = P.Width() - 4 * R, h = P.Height() - 4 * R;
    const double sx = w / (2.0 * s), sy = -h / (2.0 * s);
    const double xp = m_xMax * 100, xm = std::fabs(m_xMin * 100), yp = m_yMax * 100, ym = std::fabs(m_yMin * 100);
    // The limits can differ per direction, so the outline is joined from four quarter arcs with
    // their own radii. At that scale XMax 1 and XMin -0.5 give 40 pixels to the right and 20 to
    // the left. The factor f scales the whole outline.
    auto quarterEllipse = [&](double f) {
        int rxp = TruncPx(xp * f * sx), rxm = TruncPx(xm * f * sx), ryp = TruncPx(yp * f * -sy),
            rym = TruncPx(ym * f * -sy);
        // Angles in 1/16 degree, counter-clockwise from three o'clock.
        p.drawArc(QRect(xc - rxp, yc - ryp, 2 * rxp, 2 * ryp), 0, 90 * 16);
        p.drawArc(QRect(xc - rxm, yc - ryp, 2 * rxm, 2 * ryp), 90 * 16, 90 * 16);
        p.drawArc(QRect(xc - rxm, yc - rym, 2 * rxm, 2 * rym), 180 * 16, 90 * 16);
        p.drawArc(QRect(xc - rxp, yc - rym, 2 * rxp, 2 * rym), 270 * 16, 90 * 16);
    };
    p.setPen(Qt::black);
    quarterEllipse(1.0);
    // The limit zone is marked by one outline outside and one inside the tolerance. At 0 percent
    // both would cover the black one, so they are left out.
    if (m_limitPerc > 0) {
        p.setPen(TranslateColor(std::uint32_t(m_limitColor)));
        quarterEllipse(1 + pc);
        quarterEllipse(1 - pc);
    }
    for (const CGaugePoint& pt : m_points) {
        int x = xc + TruncPx(100 * pt.X * sx), y = yc + TruncPx(100 * pt.Y * sy);
        // Points beyond the scale are held at the edge, where part of the disc remains visible.
        // The bounds are in order because an empty P has already returned.
        x = std::clamp(x, P.left, P.right);
        y = std::clamp(y, P.top, P.bottom);
        Circle(p, x, y, R, pt.color);
    }
    p.restore();
}

// Draws the L scale with its tolerance area and the points as discs beside it.
void CovDeltaGaugeCtrl::DrawBar(QPainter& p, WRect Q)
{
    p.save();
    const int R = Px(m_pointRadius);
    // The larger of the two limits sets the scale in both directions, which keeps zero in the
    // middle. At least one unit prevents a division by zero in sy.
    int m = std::max(TruncPx(std::fabs(m_lMax * 100)), TruncPx(std::fabs(m_lMin * 100)));
    m = std::max(m, 1);
    if (m_renderMode == 1 || m_renderMode == 2) {
        p.setPen(Qt::black);
        Line(p, Q.left, Q.top + R - 1, Q.right, Q.top + R - 1);
        Line(p, Q.left, Q.bottom - R, Q.right, Q.bottom - R);
        FillRect(p, {Q.left, Q.top, Q.right + 1, Q.top + R}, RefColor(10));
        FillRect(p, {Q.left, Q.bottom - R + 1, Q.right + 1, Q.bottom + 1}, RefColor(-10));
        // The end strips are painted; from here on Q is just the space between them, and the scale
        // is laid out in that.
        Q.top += R;
        Q.bottom -= R;
    }
    if (Q.Empty()) {
        p.restore();
        return;
    }
    p.setClipRect(Q.Q(), Qt::IntersectClip);
    // Three radii stay free at each end. Height 230, R 5 and m 100 give -1 pixel per hundredth, so
    // L = 1 lies 100 pixels above the middle.
    const double sy = -(Q.Height() - 6.0 * R) / (2.0 * m);
    char buf[64];
    auto lLabel = [&](double v) {
        std::snprintf(buf, sizeof buf, "L %.02f ", v);
        return QString::fromLatin1(buf);
    };
    // The negative label is measured because its minus sign makes it the widest of the three.
    const int labelW = p.fontMetrics().horizontalAdvance(lLabel(-m / 100.0));
    const int mid = Q.top + Q.Height() / 2;
    int top = mid + TruncPx(100 * m_lMax * sy), bottom = mid + TruncPx(100 * m_lMin * sy) + 2;
    FillRect(p, {Q.left, top, Q.right + 2, bottom}, TranslateColor(std::uint32_t(m_lAreaColor)));

    // The inset of 3 * R at top and bottom must match the 6 * R in sy; otherwise the ticks and the
    // points would use different scales.
    WRect S{Q.left + R, Q.top + 3 * R, Q.right - 4 * R, Q.bottom - 3 * R};
    if (m_showAxesVal) {
        S.left = Q.left + R + labelW;
        p.setPen(TranslateColor(m_foreColor));
        const int h = p.fontMetrics().height();
        const double values[3] = {m / 100.0, 0.0, -m / 100.0};
        const int rows[3] = {S.top, S.top + S.Height() / 2, S.bottom};
        for (int i = 0; i < 3; ++i)
            p.drawText(QRect(Q.left + R, rows[i] - h / 2, labelW, h),
                       Qt::TextSingleLine | Qt::AlignRight | Qt::AlignVCenter, lLabel(values[i]));
    }
    p.setPen(Qt::black);
    const int sMid = S.left + S.Width() / 2;
    // Gives 21 ticks in steps of 5 percent; those numbered 0, 5, 10, 15 and 20 run the full width
    // and the others half.
    for (int i = 0; i <= 20; ++i) {
        int y = S.top + int(i * S.Height() * 0.05);
        Line(p, i % 5 == 0 ? S.left : sMid, y, S.right, y);
    }
    // The ticks end four radii from the right edge, so discs centred at two radii keep one radius
    // clear on both sides.
    const int x = Q.right - 2 * R;
    for (const CGaugePoint& pt : m_points) {
        int y = std::clamp(mid + TruncPx(100 * pt.L * sy), Q.top, Q.bottom);
        Circle(p, x, y, R, pt.color);
    }
    p.restore();
}

// Shows the a/b plane at the reference lightness as a colour disc and marks the reference on it.
// Mode 0 draws nothing here.
void CovDeltaGaugeCtrl::DrawPlaneGradient(QPainter& p, WRect P)
{
    if (m_renderMode != 1 && m_renderMode != 2)
        return;
    const int R = Px(m_pointRadius);
    // What lies outside the window is never seen: the cache holds no more.
    if (p.device())
        P.right = std::min(P.right, std::max(P.left, P.left + p.device()->width() + 1));
    WRect S = P;
    // The disc needs a square, centred in P: an area of 100 by 140 gives a side of 100, moved down
    // by 20.
    if (P.Width() != P.Height()) {
        int side = std::min(P.Width(), P.Height());
        S.left = P.left + (P.Width() - side) / 2;
        S.top = P.top + (P.Height() - side) / 2;
        S.right = S.left + side;
        S.bottom = S.top + side;
    }
    S = S.Inflated(-2 * R, -2 * R);
    const LabValue ref = RefLab();
    if (P.Empty())
        return;
    // The image is drawn relative to P's corner, so moving the area alone does not force a
    // rebuild.
    if (m_planeDirty || m_planeCache.size() != P.Q().size()) {
        // The cache holds P as the screen shows it: background, outline, disc.
        QImage img(P.Q().size(), QImage::Format_RGB32);
        img.fill(TranslateColor(m_backColor));
        {
            // This inner block ends the painter before the pixel loop writes to the same image
            // directly.
            QPainter ip(&img);
            ip.setPen(Qt::black);
            FrameRect(ip, {0, 0, P.Width(), P.Height()});
        }
        const int sw = S.Width(), sh = S.Height();
        for (int row = S.top; row < S.bottom && sw > 0 && sh > 0; ++row)
            for (int col = S.left; col < S.right; ++col) {
                // Columns map to a from -100 upwards: with sw = 80 the first gives -100 and the
                // last 97.5. Rows are counted from the bottom so that b grows upwards.
                double a = double(col - S.left) * 200 / sw - 100;
                double b = double(S.bottom - 1 - row) * 200 / sh - 100;
                // Outside radius 100 the pixel keeps the background, which turns the square into a
                // disc.
                if (a * a + b * b > 10000)
                    continue;
                LabValue lab{ref.L, a, b};
                std::uint32_t rgb = ovLabToRGB(&lab, &m_monitor, &m_gamma, nullptr);
                img.setPixel(col - P.left, row - P.top, FromRgb(rgb).rgb());
            }
        m_planeCache = img;
        m_planeDirty = false;
    }
    p.drawImage(P.left, P.top, m_planeCache);
    // The inverse of the mapping above: 0.005 is 1 / 200, so a = 0 falls in the middle of the
    // square. The marker is drawn after the cached image and is never part of it.
    int x = S.left + TruncPx((ref.a + 100) * S.Width() * 0.005);
    int y = S.bottom - TruncPx((ref.b + 100) * S.Height() * 0.005);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    // A black ring between two white ones stands out on light and dark colours alike.
    Ellipse(p, x - R + 1, y - R + 1, x + R - 1, y + R - 1);
    p.setPen(Qt::white);
    Ellipse(p, x - R, y - R, x + R, y + R);
    Ellipse(p, x - R + 2, y - R + 2, x + R - 2, y + R - 2);
}

// Shows lightness from dark to light at the reference's a and b, with a frame at the reference L.
void CovDeltaGaugeCtrl::DrawBarGradient(QPainter& p, WRect Q)
{
    if (m_renderMode != 1 && m_renderMode != 2)
        return;
    const int R = Px(m_pointRadius);
    WRect G{Q.left + R, Q.top + 2 * R, Q.right - R, Q.bottom - 2 * R};
    if (G.Empty())
        return;
    const LabValue ref = RefLab();
    if (m_barDirty || m_barCache.size() != G.Q().size()) {
        QImage img(G.Q().size(), QImage::Format_RGB32);
        img.fill(TranslateColor(m_backColor));
        {
            // The painter's block ends before the image is handed to the cache.
            QPainter ip(&img);
            for (int row = G.top; row < G.bottom; ++row) {
                // The bottom row has L = 0; with a height of 200 the top row has 99.5. Each row is
                // a single line of one colour.
                LabValue lab{double(G.bottom - 1 - row) * 100 / G.Height(), ref.a, ref.b};
                ip.setPen(FromRgb(ovLabToRGB(&lab, &m_monitor, &m_gamma, nullptr)));
                Line(ip, R, row - G.top, G.Width() - R, row - G.top);
            }
        }
        m_barCache = img;
        m_barDirty = false;
    }
    p.drawImage(G.left, G.top, m_barCache);
    // L = 50 in a height of 200 puts the marker 100 pixels above the bottom, in line with the row
    // formula of the gradient.
    int y = G.bottom - TruncPx(G.Height() * ref.L / 100);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    FrameRect(p, {G.left + R + 1, y - R + 1, G.right - R - 1, y + R - 1});
    p.setPen(Qt::white);
    FrameRect(p, {G.left + R, y - R, G.right - R, y + R});
    FrameRect(p, {G.left + R + 2, y - R + 2, G.right - R - 2, y + R - 2});
}
