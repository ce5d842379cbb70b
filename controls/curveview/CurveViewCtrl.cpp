/*
 * Keeps a list of named, coloured curves and paints them over a wavelength axis and a value axis
 * with grid, labels, two colour bands and a legend. The constructor binds fields to automation
 * properties and saved settings, and wraps the curve methods as dispatch methods that check their
 * arguments first. Edits to the curves or the value range change the shared state and then go
 * through Repaint, which stays quiet while m_lockRedraw is set. Draw reads that state afresh and
 * takes the plot area from PlotRect, so both must measure fonts and margins the same way.
 */
#include "controls/curveview/CurveViewCtrl.h"

#include "controls/common/OleColor.h"
#include "controls/curveview/CurveBands.h"

#include "platform/codepage.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace ctl;
using namespace plat::automation;

namespace {

// These ids continue after property ids 1 to 12 registered in the constructor. Clients may bind to
// the numbers, so renumbering would break callers that stored them.
constexpr DISPID kAddLine = 13, kRemoveLine = 14, kGetLineFormText = 15, kGetLineFormColor = 16, kGetLineColor = 17,
                 kSetLineColor = 18, kGetLineText = 19, kSetLineText = 20, kAddLinePoint = 21, kRemoveLinePoint = 22,
                 kGetLinePoint = 23, kSetLinePoint = 24, kGetLineCount = 25, kGetLinePointCount = 26, kGetLumRange = 27,
                 kSetLumRange = 28, kGetLinesLumRange = 29, kRemoveAllLines = 30;

// Marker inside an axis title: Draw removes it and shows the one character after it as a Greek
// letter.
const char* const kGreek = "/GREEK";

// The Greek letter a Latin letter stands for in the symbol face.
QChar GreekLetter(char c)
{
    // The two tables run in parallel, so a letter's index in one is its index in the other: 'l' is
    // at 10 in both and gives lambda. Insert or remove entries in pairs.
    static const char* latin = "abgdezhqiklmnxoprstufcyw";
    static const char16_t greek[] = u"αβγδεζηθικλμνξοπρστυφχψω";
    bool upper = c >= 'A' && c <= 'Z';
    char lower = upper ? char(c - 'A' + 'a') : c;
    for (int i = 0; latin[i]; ++i)
        if (latin[i] == lower)
            return upper ? QChar(greek[i]).toUpper() : QChar(greek[i]);
    // Characters without an entry, such as digits, 'j' or 'v', come back unchanged.
    return QChar::fromLatin1(c);
}

FontDesc DefaultLineTextFont()
{
    return FontDesc{"MS Sans Serif", 8.0, 400, 0, false, false, false};
}

// Tells Draw whether to leave out the colour bands. Widgets, pixmaps and images count as screen;
// other device types, printers among them, count as paper.
bool OnPaper(const QPainter& p)
{
    const QPaintDevice* d = p.device();
    // Without a device the answer is "not paper", so the bands are drawn.
    if (!d)
        return false;
    int t = d->devType();
    return t != QInternal::Widget && t != QInternal::Pixmap && t != QInternal::Image;
}

} // namespace

COvCurveViewCtrl::COvCurveViewCtrl(QWidget* parent) : ControlBase(parent)
{
    using F = PageField;
    // The page offers 1 to 50 grid lines, a narrower range than the property setters and the
    // stored settings accept below.
    SetFacts({"ovCurveView",
              "1.0",
              {.general =
                   {
                       {202, "Hue Height", "HueHeight", F::Range, 0, 50},
                       {203, "Lum Width", "LumWidth", F::Range, 0, 50},
                       {201, "Border width", "BorderSpace", F::Range, 0, 20},
                       {210, "Show line's text", "ShowLineText", F::Check},
                       {209, "Show axes values", "ShowAxesVal", F::Check},
                       {204, "Vertical lines", "VerticalLines", F::Range, 1, 50},
                       {206, "Horizontal lines", "HorizontalLines", F::Range, 1, 50},
                       {211, "Lum text", "LumText", F::Text},
                   },
               .stockPages = {StockPage::Font, StockPage::Color},
               .colorProps = {"BackColor", "ForeColor", "LinesColor", "AxesColor"},
               .fontProps = {"Font", "LineTextFont"}}});
    m_hueBand = curveview::HueBand();
    m_lumBand = curveview::LumBand();
    m_lineTextFont = DefaultLineTextFont();
    AddStock(kStockAppearance | kStockBackColor | kStockBorderStyle | kStockFont | kStockForeColor | kStockHwnd,
             SysColor(COLOR_WINDOW), SysColor(COLOR_WINDOWTEXT));
    auto ch = [this] { Changed(); };
    // Draw divides by the grid counts, so zero and negative values are refused. The test reads the
    // axis range whenever it runs: with 400 to 700 the largest count accepted is 299.
    PropLong(
        1, "VerticalLines", &m_verticalLines, [this](std::int32_t v) { return v > 0 && v < m_xMax - m_xMin; }, ch);
    // The value span is cut to a whole number first, so 0 to 100 accepts 1 to 99. A later
    // SetLumRange moves this bound without testing the count already stored.
    PropLong(
        2, "HorizontalLines", &m_horizontalLines,
        [this](std::int32_t v) { return v > 0 && v < std::int32_t(m_yMax - m_yMin); }, ch);
    PropLong(3, "LinesColor", &m_linesColor, {}, ch);
    PropLong(4, "AxesColor", &m_axesColor, {}, ch);
    PropBool(5, "ShowAxesVal", &m_showAxesVal, ch);
    PropLong(6, "HueHeight", &m_hueHeight, {}, ch);
    PropLong(7, "LumWidth", &m_lumWidth, {}, ch);
    // Repaint drops requests while the lock is on, so releasing the lock must invalidate once to
    // show whatever changed in the meantime.
    PropBool(8, "LockRedraw", &m_lockRedraw, [this] {
        SetModifiedFlag();
        if (!m_lockRedraw)
            InvalidateControl();
    });
    PropLong(9, "BorderSpace", &m_borderSpace, {}, ch);
    PropBool(10, "ShowLineText", &m_showLineText, ch);
    PropFont(11, "LineTextFont", &m_lineTextFont, ch);
    PropString(12, "LumText", &m_lumText, ch);
    // Makes LumText (id 12) the default property as well, reachable through DISPID_VALUE.
    m_disp.Alias(DISPID_VALUE, "_LumText", 12);

    // The wrappers convert their arguments before touching the curves, so a type mismatch leaves
    // the control as it was.
    m_disp.Method(kAddLine, "AddLine", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t c = 0;
        std::string t;
        if (!ArgLong(a, 0, c) || !ArgString(a, 1, t))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(AddLine(std::uint32_t(c), t));
        return S_OK;
    });
    m_disp.Method(kRemoveLine, "RemoveLine", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(RemoveLine(i));
        return S_OK;
    });
    m_disp.Method(kGetLineFormText, "GetLineFormText", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::string t;
        if (!ArgString(a, 0, t))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(GetLineFormText(t));
        return S_OK;
    });
    m_disp.Method(kGetLineFormColor, "GetLineFormColor", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t c = 0;
        if (!ArgLong(a, 0, c))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(GetLineFormColor(std::uint32_t(c)));
        return S_OK;
    });
    m_disp.Method(kGetLineColor, "GetLineColor", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        // The stored colour is unsigned and the result signed; -1 marks a line index that does not
        // exist.
        out = ValidLine(i) ? std::int32_t(m_lines[size_t(i)].color) : std::int32_t(-1);
        return S_OK;
    });
    m_disp.Method(kSetLineColor, "SetLineColor", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, c = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, c))
            return DISP_E_TYPEMISMATCH;
        // The result tells whether the line exists. An index out of range is a normal false, not a
        // dispatch error.
        out = ValidLine(i);
        if (ValidLine(i)) {
            m_lines[size_t(i)].color = std::uint32_t(c);
            Repaint();
        }
        return S_OK;
    });
    m_disp.Method(kGetLineText, "GetLineText", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        // An unknown line yields an empty string, which a line stored without a name yields too.
        out = ValidLine(i) ? m_lines[size_t(i)].text : std::string();
        return S_OK;
    });
    m_disp.Method(kSetLineText, "SetLineText", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        std::string t;
        if (!ArgLong(a, 0, i) || !ArgString(a, 1, t))
            return DISP_E_TYPEMISMATCH;
        out = ValidLine(i);
        if (ValidLine(i)) {
            m_lines[size_t(i)].text = t;
            Repaint();
        }
        return S_OK;
    });
    m_disp.Method(kAddLinePoint, "AddLinePoint", 3, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, x = 0;
        double y = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, x) || !ArgDouble(a, 2, y))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(AddLinePoint(i, x, y));
        return S_OK;
    });
    m_disp.Method(kRemoveLinePoint, "RemoveLinePoint", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, k = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, k))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(RemoveLinePoint(i, k));
        return S_OK;
    });
    m_disp.Method(kGetLinePoint, "GetLinePoint", 4, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, k = 0, x = 0;
        double y = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, k))
            return DISP_E_TYPEMISMATCH;
        // Arguments 2 and 3 are outputs and are written only on success, so after a false result
        // the caller's variables keep their values.
        bool ok = GetLinePoint(i, k, &x, &y);
        if (ok) {
            a[2] = x;
            a[3] = y;
        }
        out = ok;
        return S_OK;
    });
    m_disp.Method(kSetLinePoint, "SetLinePoint", 4, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0, k = 0, x = 0;
        double y = 0;
        if (!ArgLong(a, 0, i) || !ArgLong(a, 1, k) || !ArgLong(a, 2, x) || !ArgDouble(a, 3, y))
            return DISP_E_TYPEMISMATCH;
        out = SetLinePoint(i, k, x, y);
        return S_OK;
    });
    m_disp.Method(kGetLineCount, "GetLineCount", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(m_lines.size());
        return S_OK;
    });
    m_disp.Method(kGetLinePointCount, "GetLinePointCount", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t i = 0;
        if (!ArgLong(a, 0, i))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(GetLinePointCount(i));
        return S_OK;
    });
    // Shared by both range getters. It writes a bound only when the lookup succeeded and that
    // argument was supplied, so a caller can ask for one end alone.
    auto rangeOut = [](std::vector<Variant>& a, bool ok, double lo, double hi) {
        // An empty argument stands for a null pointer.
        if (ok) {
            if (!IsEmpty(a[0]))
                a[0] = lo;
            if (!IsEmpty(a[1]))
                a[1] = hi;
        }
    };
    m_disp.Method(kGetLumRange, "GetLumRange", 2, [this, rangeOut](std::vector<Variant>& a, Variant& out) {
        double lo = 0, hi = 0;
        // With both arguments empty there is nowhere to put an answer, so the call reports false
        // without looking further.
        bool ok = !(IsEmpty(a[0]) && IsEmpty(a[1])) && GetLumRange(&lo, &hi);
        rangeOut(a, ok, lo, hi);
        out = ok;
        return S_OK;
    });
    m_disp.Method(kSetLumRange, "SetLumRange", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        double lo = 0, hi = 0;
        if (!ArgDouble(a, 0, lo) || !ArgDouble(a, 1, hi))
            return DISP_E_TYPEMISMATCH;
        out = SetLumRange(lo, hi);
        return S_OK;
    });
    m_disp.Method(kGetLinesLumRange, "GetLinesLumRange", 2, [this, rangeOut](std::vector<Variant>& a, Variant& out) {
        double lo = 0, hi = 0;
        // Unlike GetLumRange, two empty arguments are allowed here: the result then just tells
        // whether a range was found.
        bool ok = GetLinesLumRange(&lo, &hi);
        rangeOut(a, ok, lo, hi);
        out = ok;
        return S_OK;
    });
    m_disp.Method(kRemoveAllLines, "RemoveAllLines", 0, [this](std::vector<Variant>&, Variant&) {
        RemoveAllLines();
        return S_OK;
    });

    // Stored grid counts are tested against fixed limits of 1 to 1000 instead of the axis span.
    // The lower limit keeps the divisions in Draw valid.
    auto lines = [](std::int32_t v) { return v > 0 && v <= 1000; };
    using T = PropExchange::Type;
    // The defaults given here repeat the field initialisers in the class; change both together, or
    // a new control and one restored from defaults will differ.
    PxLong("BorderSpace", &m_borderSpace, 5);
    PxLong("HueHeight", &m_hueHeight, 10);
    PxLong("LumWidth", &m_lumWidth, 10);
    PxLong("VerticalLines", &m_verticalLines, 3, lines);
    PxLong("HorizontalLines", &m_horizontalLines, 4, lines);
    PxLong("LinesColor", &m_linesColor, 0x808080, {}, T::Color);
    PxLong("AxesColor", &m_axesColor, 0, {}, T::Color);
    PxBool("ShowAxesVal", &m_showAxesVal, true);
    PxBool("ShowLineText", &m_showLineText, true);
    PxBool("LockRedraw", &m_lockRedraw, false);
    PxFont("LineTextFont", &m_lineTextFont, DefaultLineTextFont());
    PxString("LumText", &m_lumText, "R(%)");
}

// Restores the axis ranges and the horizontal title, none of which is registered as a stored
// setting. The curves in m_lines are left alone.
void COvCurveViewCtrl::OnResetState()
{
    m_xMin = 400;
    m_xMax = 700;
    m_yMin = 0;
    m_yMax = 100;
    m_precision = 2;
    char buf[64];
    // Gives "/GREEKl(nm)", which Draw shows as a lambda followed by (nm).
    std::snprintf(buf, sizeof buf, "%sl(nm)", kGreek);
    m_xTitle = buf;
}

// Callback for most property setters. The modified flag is set even while redrawing is locked, so
// the change still counts as unsaved.
void COvCurveViewCtrl::Changed()
{
    SetModifiedFlag();
    Repaint();
}

// Single gate for redraw requests after an edit; callers can change many points under LockRedraw
// without a paint for each.
void COvCurveViewCtrl::Repaint()
{
    if (!m_lockRedraw)
        InvalidateControl();
}

// Returns the zero-based index of the new line. Indexes are positions in m_lines, so removing an
// earlier line shifts the later ones down by one.
long COvCurveViewCtrl::AddLine(std::uint32_t color, const std::string& text)
{
    m_lines.push_back({color, text, {}});
    Repaint();
    return long(m_lines.size()) - 1;
}

// Returns the number of lines left, not a success flag: a bad index removes nothing and returns
// the unchanged count.
long COvCurveViewCtrl::RemoveLine(long line)
{
    if (ValidLine(line)) {
        m_lines.erase(m_lines.begin() + line);
        Repaint();
    }
    return long(m_lines.size());
}

// Compares without regard to case and returns the first match, so of two lines with the same name
// the later one is not found this way. Returns -1 when there is none.
long COvCurveViewCtrl::GetLineFormText(const std::string& text) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (strcasecmp(m_lines[i].text.c_str(), text.c_str()) == 0)
            return long(i);
    return -1;
}

// Compares the raw stored number, so a system colour and the RGB value it resolves to do not
// match.
long COvCurveViewCtrl::GetLineFormColor(std::uint32_t color) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].color == color)
            return long(i);
    return -1;
}

// Points keep the order in which they are added and are not sorted by x; Draw joins them in that
// order. Returns the new point's index, or -1 for an unknown line.
long COvCurveViewCtrl::AddLinePoint(long line, long x, double y)
{
    if (!ValidLine(line))
        return -1;
    auto& pts = m_lines[size_t(line)].points;
    pts.push_back({std::int32_t(x), y});
    Repaint();
    return long(pts.size()) - 1;
}

// Returns the number of points left. A bad point index on an existing line leaves that count
// unchanged.
long COvCurveViewCtrl::RemoveLinePoint(long line, long point)
{
    // No such curve: nothing is removed and there are no points to count.
    if (!ValidLine(line))
        return -1;
    auto& pts = m_lines[size_t(line)].points;
    if (point >= 0 && point < long(pts.size())) {
        pts.erase(pts.begin() + point);
        Repaint();
    }
    return long(pts.size());
}

bool COvCurveViewCtrl::GetLinePoint(long line, long point, std::int32_t* x, double* y) const
{
    // ValidLine must come first, because the last test already indexes m_lines.
    if (!ValidLine(line) || point < 0 || point >= long(m_lines[size_t(line)].points.size()))
        return false;
    const CCurvePoint& pt = m_lines[size_t(line)].points[size_t(point)];
    if (x)
        *x = pt.x;
    if (y)
        *y = pt.y;
    return true;
}

bool COvCurveViewCtrl::SetLinePoint(long line, long point, long x, double y)
{
    if (!ValidLine(line) || point < 0 || point >= long(m_lines[size_t(line)].points.size()))
        return false;
    // Replaces the point in place, so its position in the drawing order stays the same even if x
    // moves past its neighbours.
    m_lines[size_t(line)].points[size_t(point)] = {std::int32_t(x), y};
    Repaint();
    return true;
}

// Returns 0 for an unknown line, where RemoveLinePoint returns -1; a caller cannot tell it from a
// line without points.
long COvCurveViewCtrl::GetLinePointCount(long line) const
{
    return ValidLine(line) ? long(m_lines[size_t(line)].points.size()) : 0;
}

// Either pointer may be null to skip that end, but not both.
bool COvCurveViewCtrl::GetLumRange(double* lo, double* hi) const
{
    if (!lo && !hi)
        return false;
    if (lo)
        *lo = m_yMin;
    if (hi)
        *hi = m_yMax;
    return true;
}

// Writing the first test as a negated "less than" also refuses NaN, and the finite test refuses
// infinite bounds and spans that overflow. Draw works in hundredths, so 0.01 is one whole unit
// there and its divisor cannot be zero. On refusal the old range stays.
bool COvCurveViewCtrl::SetLumRange(double lo, double hi)
{
    // A range under 0.01 would leave no unit to draw a label or a line in.
    if (!(lo < hi) || hi - lo < 0.01 || !std::isfinite(hi - lo))
        return false;
    m_yMin = lo;
    m_yMax = hi;
    Repaint();
    return true;
}

bool COvCurveViewCtrl::GetLinesLumRange(double* lo, double* hi) const
{
    // The start values lie at opposite ends of a percent scale so that points pull them inwards:
    // values 20 and 60 give the range 20 to 60. Without points they stay as they are and the call
    // fails.
    double mn = 100, mx = 0;
    for (const auto& l : m_lines)
        for (const auto& p : l.points) {
            mn = std::min(mn, p.y);
            mx = std::max(mx, p.y);
        }
    if (mn == 100 || mx == 0)
        return false;
    if (lo)
        *lo = mn;
    if (hi)
        *hi = mx;
    return true;
}

void COvCurveViewCtrl::RemoveAllLines()
{
    m_lines.clear();
    Repaint();
}

// Leaves room for the lightness band and value labels on the left, the legend above, and the
// wavelength labels and hue band below. With B 0,0,400,300, border 5, both bands 10, w0 28 and h0
// and t 16, P becomes 43,21,395,269.
QRect COvCurveViewCtrl::PlotRect(QPainter& p, const QRect& bounds) const
{
    const int b = Px(m_borderSpace), hueHeight = Px(m_hueHeight), lumWidth = Px(m_lumWidth);
    QFontMetrics fm(ToQFont(m_font), p.device());
    int w0 = fm.horizontalAdvance("0000"), h0 = fm.height();
    // Without axis values the label margins shrink to the border width.
    if (!m_showAxesVal)
        w0 = h0 = b;
    int t = 0;
    // The legend strip must fit both the control's font and the legend font, so the taller one
    // decides.
    if (m_showLineText)
        t = std::max(h0, QFontMetrics(ToQFont(m_lineTextFont), p.device()).height());
    WRect B = WRect::From(bounds);
    WRect P{B.left + w0 + b + lumWidth, B.top + b + t, B.right - b, B.bottom - h0 - b - hueHeight};
    return P.Q();
}

// Paints from back to front: background, bands, axes, grid, labels, titles, curves, legend. Later
// steps cover earlier ones, so the order matters.
void COvCurveViewCtrl::Draw(QPainter& p, const QRect& bounds)
{
    p.save();
    const QFont font = ToQFont(m_font);
    p.setFont(font);
    // These measures repeat PlotRect, which returns just the rectangle. Labels and titles are
    // placed with them, so a change here without one there would move text away from the plot.
    const int b = Px(m_borderSpace), hueHeight = Px(m_hueHeight), lumWidth = Px(m_lumWidth);
    QFontMetrics fm(font, p.device());
    int w0 = fm.horizontalAdvance("0000"), h0 = fm.height();
    if (!m_showAxesVal)
        w0 = h0 = b;
    int t = 0;
    if (m_showLineText)
        t = std::max(h0, QFontMetrics(ToQFont(m_lineTextFont), p.device()).height());
    const WRect B = WRect::From(bounds);
    const WRect P = WRect::From(PlotRect(p, bounds));
    p.fillRect(bounds, TranslateColor(m_backColor));

    // The bands show only on a screen or an image, never on paper.
    if (!OnPaper(p)) {
        // Each band takes one pair of edges from the plot, so the hue band runs along the full
        // wavelength axis and the lightness band along the full value axis.
        WRect hue{P.left, B.bottom - b - hueHeight, P.right, B.bottom - b};
        WRect lum{B.left + b, P.top, B.left + b + lumWidth, P.bottom};
        // Smoothing is wanted for the stretched bands alone and is switched off again after them.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setPen(Qt::black);
        if (!hue.Empty()) {
            p.drawImage(hue.Q(), m_hueBand);
            FrameRect(p, hue);
        }
        if (!lum.Empty()) {
            p.drawImage(lum.Q(), m_lumBand);
            FrameRect(p, lum);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    const int pw = P.Width(), ph = P.Height();
    p.setPen(TranslateColor(std::uint32_t(m_axesColor)));
    Line(p, P.left, P.bottom, P.left, P.top);
    Line(p, P.left, P.bottom, P.right, P.bottom);

    p.setPen(TranslateColor(std::uint32_t(m_linesColor)));
    // Counts from the right edge leftwards; the left edge already has the axis. With a width of
    // 300 and 3 lines they fall 0, 100 and 200 pixels from the right. Multiplying before dividing
    // spreads the rounding remainder over the grid.
    for (int k = 0; k < m_verticalLines; ++k) {
        int x = P.right - k * pw / m_verticalLines;
        Line(p, x, P.top, x, P.bottom);
    }
    for (int k = 0; k < m_horizontalLines; ++k) {
        int y = P.top + k * ph / m_horizontalLines;
        Line(p, P.left, y, P.right, y);
    }

    const int single = Qt::TextSingleLine;
    if (m_showAxesVal) {
        p.setPen(TranslateColor(m_foreColor));
        // The text boxes are made at least 1000 wide so that a narrow plot does not cut the
        // numbers; the alignment flags alone fix their position.
        const int wide = std::max(pw, 1000);
        for (int i = 0; i <= m_verticalLines; ++i) {
            int x = P.left + pw * i / m_verticalLines;
            // Whole-number steps: 400 to 700 with 3 lines gives 400, 500, 600 and 700, and with 7
            // lines the second label is 442.
            long v = i == 0 ? m_xMin : i == m_verticalLines ? m_xMax : m_xMin + (m_xMax - m_xMin) * i / m_verticalLines;
            QString s = QString::number(v);
            // The end labels are aligned inwards so they do not stick out past the plot; those
            // between are centred on their position.
            if (i == 0)
                p.drawText(QRect(x, P.bottom, wide, h0), single | Qt::AlignLeft | Qt::AlignTop, s);
            else if (i == m_verticalLines)
                p.drawText(QRect(x - wide, P.bottom, wide, h0), single | Qt::AlignRight | Qt::AlignTop, s);
            else
                p.drawText(QRect(x - wide / 2, P.bottom, wide, h0), single | Qt::AlignHCenter | Qt::AlignTop, s);
        }
        for (int k = 0; k <= m_horizontalLines; ++k) {
            int y = P.bottom - ph * k / m_horizontalLines;
            // A range of 0 to 50 with 4 lines gives 0, 12.5, 25, 37.5 and 50, shown as 0, 12, 25,
            // 37 and 50.
            double v = m_yMin + (m_yMax - m_yMin) * k / m_horizontalLines;
            // Truncated like the label format; held where a long reaches.
            QString s =
                QString::number(std::isnan(v) ? 0LL : static_cast<long long>(std::clamp(std::trunc(v), -9e18, 9e18))) +
                " ";
            // Label box left of the axis, moved down per row. The lowest label sits above its line
            // and the highest below, so both stay within the plot's height.
            QRect col(P.left - w0, 0, w0, h0);
            if (k == 0)
                p.drawText(col.translated(0, y - h0), single | Qt::AlignRight | Qt::AlignBottom, s);
            else if (k == m_horizontalLines)
                p.drawText(col.translated(0, y), single | Qt::AlignRight | Qt::AlignTop, s);
            else
                p.drawText(col.translated(0, y - h0 / 2), single | Qt::AlignRight | Qt::AlignVCenter, s);
        }
    }

    // Set again because the branch above may have been skipped, leaving the grid colour in the
    // pen.
    p.setPen(TranslateColor(m_foreColor));
    p.drawText(WRect{B.left + b, B.top, B.left + b + w0 + lumWidth, B.top + t + b - 2}.Q(),
               single | Qt::AlignLeft | Qt::AlignBottom, plat::ToQ(m_lumText));

    WRect title{B.left + b, B.bottom - b - h0 - hueHeight, B.left + b + w0 + lumWidth - 2, B.bottom - b};
    size_t g = m_xTitle.find(kGreek);
    if (g == std::string::npos) {
        p.drawText(title.Q(), single | Qt::AlignRight | Qt::AlignBottom, plat::ToQ(m_xTitle));
    } else {
        // For "/GREEKl(nm)" the marker is at 0 and the letter at 6, so before is empty, letter is
        // lambda and after is "(nm)". A marker at the very end leaves letter and after empty.
        size_t letterAt = g + std::strlen(kGreek);
        QString before = plat::ToQ(m_xTitle.substr(0, g));
        QString letter = letterAt < m_xTitle.size() ? QString(GreekLetter(m_xTitle[letterAt])) : QString();
        QString after = letterAt < m_xTitle.size() ? plat::ToQ(m_xTitle.substr(letterAt + 1)) : QString();
        int right = title.right;
        // The title is right-aligned, so its pieces are drawn last to first, and right moves left
        // by the width of the piece just drawn.
        for (const QString& piece : {after, letter, before}) {
            p.drawText(WRect{title.left - 1000, title.top, right, title.bottom}.Q(),
                       single | Qt::AlignRight | Qt::AlignBottom, piece);
            right -= p.fontMetrics().horizontalAdvance(piece);
        }
    }

    if (!P.Empty()) {
        p.save();
        // Cuts curves at the plot edge when points lie outside the axis ranges. The restore below
        // lifts the clip again, as the legend lies outside the plot.
        p.setClipRect(P.Q(), Qt::IntersectClip);
        const double ylo = m_yMin * 100, yhi = m_yMax * 100;
        for (const auto& l : m_lines) {
            // A segment needs two ends, so a line with a single point shows up in the legend
            // alone.
            if (l.points.size() < 2)
                continue;
            p.setPen(QPen(TranslateColor(l.color), 0));
            auto map = [&](const CCurvePoint& pt) {
                // Values are cut to hundredths before scaling. With range 0 to 100 and height 200,
                // y = 50 becomes 5000 of 10000 and lands 100 pixels above the bottom; x = 550 on
                // 400 to 700 lands halfway across.
                double yy = std::trunc(pt.y * 100);
                int x = P.left + TruncPx(double(pt.x - m_xMin) * pw / double(m_xMax - m_xMin));
                int y = P.bottom - TruncPx((yy - ylo) * ph / (yhi - ylo));
                return QPoint(x, y);
            };
            QPoint prev = map(l.points[0]);
            for (size_t i = 1; i < l.points.size(); ++i) {
                QPoint next = map(l.points[i]);
                p.drawLine(prev, next);
                prev = next;
            }
        }
        p.restore();
    }

    if (m_showLineText && !m_lines.empty()) {
        p.setFont(ToQFont(m_lineTextFont));
        // The emptiness test above protects this division. Names share the plot width equally: 300
        // pixels and 4 lines give 75 each, with the third starting at 150.
        int slot = pw / int(m_lines.size());
        for (size_t i = 0; i < m_lines.size(); ++i) {
            p.setPen(TranslateColor(m_lines[i].color));
            p.drawText(QRect(P.left + int(i) * slot, B.top, slot, P.top - B.top),
                       single | Qt::AlignLeft | Qt::AlignVCenter, plat::ToQ(m_lines[i].text));
        }
    }
    p.restore();
}
