/*
 * Paints the picture, canister and hue buttons from their stored settings and handles the hue
 * bar's clicks. A paint event goes to the virtual DrawItem; the canister and hue versions call the
 * base version first and add their shapes on top. The shapes go through small helpers that keep
 * GDI's rule of exclusive right and bottom edges. The canister reads its geometry from the caption
 * rectangle, which the base drawing has filled in by then, and its contents come from a line in
 * the machines file, looked up by colorant code.
 */
#include "tessora/widgets/PicButton.h"

#include "tessora/core/TessoraApp.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/qt/wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr COLORREF kDefaultBack = 0xC0C0C0;
constexpr COLORREF kDisabledText = 0x080808;
constexpr COLORREF kHighlight = 0xFFFFFF;
constexpr COLORREF kShadow = 0x404040;

// COLORREF keeps red in its lowest byte, the reverse of QRgb, so the parts are taken out one by
// one: 0x0000FF is red here.
QColor Q(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// GDI boxes run from left/top to right/bottom exclusive, in either order.
QRect Box(int l, int t, int r, int b)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

// Rectangle and Ellipse with a one-pixel pen: the outline covers the box
// exactly, the brush its inside.
void GdiRectangle(QPainter& p, int l, int t, int r, int b)
{
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's size, hence the -1:
    // a box from 0 to 10 inks columns 0 to 9. An empty box draws nothing.
    QRect q = Box(l, t, r, b);
    if (q.width() > 0 && q.height() > 0)
        p.drawRect(q.adjusted(0, 0, -1, -1));
}

// Ellipse in the box [l, r) x [t, b): filled row by row with the brush and
// outlined with the pen, never leaving its box (Qt's own curve strays a
// pixel or two to the sides). A dotted pen sets every other outline pixel
// and, in opaque mode, paints the others in the background colour.
void GdiEllipse(QPainter& p, int l, int t, int r, int b)
{
    QRect q = Box(l, t, r, b);
    if (q.width() <= 0 || q.height() <= 0)
        return;
    // The edges are read back in sorted order, because callers also pass boxes with the bottom
    // first, such as B - 4 to B - 14.
    l = q.left();
    t = q.top();
    r = l + q.width();
    b = t + q.height();
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    const int rows = b - t;
    std::vector<int> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows));
    // Traced for a 10 by 10 box at 0,0: in row 0 dy is -0.9 and half is about 2.18, so xl = 3 and
    // xr = 6; row 1 gives 1 to 8.
    for (int i = 0; i < rows; ++i) {
        // Pixels whose centres lie inside the ellipse, at least one a row.
        double dy = (t + i + 0.5 - cy) / ry;
        double half = rx * std::sqrt(std::max(0.0, 1 - dy * dy));
        int xl = int(std::ceil(cx - half - 0.5)), xr = int(std::floor(cx + half - 0.5));
        if (xl > xr)
            xl = xr = int(std::floor(cx));
        left[size_t(i)] = std::clamp(xl, l, r - 1);
        right[size_t(i)] = std::clamp(xr, l, r - 1);
    }
    if (p.brush().style() != Qt::NoBrush) {
        const QColor fill = p.brush().color();
        for (int i = 0; i < rows; ++i)
            p.fillRect(left[size_t(i)], t + i, right[size_t(i)] - left[size_t(i)] + 1, 1, fill);
    }
    if (p.pen().style() == Qt::NoPen)
        return;
    const QColor ink = p.pen().color();
    const bool dotted = p.pen().style() != Qt::SolidLine;
    const bool gaps = dotted && p.backgroundMode() == Qt::OpaqueMode;
    const QColor gap = p.background().color();
    auto dot = [&](int x, int y) {
        // The parity comes from the painter's coordinates, not from a count along the outline, so
        // dotted ellipses and dotted walls share one checkerboard and meet without a break in the
        // pattern.
        if (!dotted || ((x + y) & 1) == 0)
            p.fillRect(x, y, 1, 1, ink);
        else if (gaps)
            p.fillRect(x, y, 1, 1, gap);
    };
    for (int i = 0; i < rows; ++i) {
        const int y = t + i;
        const int xl = left[size_t(i)], xr = right[size_t(i)];
        // The end rows are drawn as whole spans, which closes the outline at top and bottom and
        // keeps i - 1 and i + 1 below within the vectors.
        if (i == 0 || i == rows - 1) {
            for (int x = xl; x <= xr; ++x)
                dot(x, y);
            continue;
        }
        // Down to the narrower neighbour's edge, so the outline is closed.
        int inL = std::max(left[size_t(i - 1)], left[size_t(i + 1)]);
        int inR = std::min(right[size_t(i - 1)], right[size_t(i + 1)]);
        // Row 1 of the 10 by 10 example starts at 1 while row 0 starts at 3, so columns 1 and 2
        // are inked. Where the edge is steep the max still leaves one pixel.
        for (int x = xl; x <= std::max(xl, inL - 1); ++x)
            dot(x, y);
        for (int x = std::min(xr, inR + 1); x <= xr; ++x)
            dot(x, y);
    }
}

// MoveTo/LineTo on a column: the end point is not drawn.
// A dotted pen sets every other pixel, like the ellipse's.
void GdiVLine(QPainter& p, int x, int y0, int y1)
{
    if (y0 == y1)
        return;
    // Steps one pixel back from y1 in the direction of travel: from 90 to 10 the line covers 90 up
    // to 11.
    const int end = y1 > y0 ? y1 - 1 : y1 + 1;
    if (p.pen().style() == Qt::SolidLine) {
        p.drawLine(x, y0, x, end);
        return;
    }
    const bool gaps = p.backgroundMode() == Qt::OpaqueMode;
    for (int y = std::min(y0, end); y <= std::max(y0, end); ++y) {
        if (((x + y) & 1) == 0)
            p.fillRect(x, y, 1, 1, p.pen().color());
        else if (gaps)
            p.fillRect(x, y, 1, 1, p.background().color());
    }
}

} // namespace

// ===== CPicButton ==========================================================

CPicButton::CPicButton(QWidget* parent) : QAbstractButton(parent) {}

CPicButton::~CPicButton() = default;

// Outside toggle mode the value is dropped, so the mode has to be set first. No repaint is
// requested here.
void CPicButton::SetCheck(int check)
{
    if (m_nMode == ModeToggle)
        m_nCheck = check;
}

void CPicButton::SetWindowText(const std::string& text)
{
    setText(plat::ToQ(text));
}

std::string CPicButton::GetWindowText() const
{
    return plat::FromQ(text());
}

void CPicButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawItem(p, isDown());
}

// Paints in layers: background, picture, caption, border, bevel, so the later ones cover a picture
// or caption that reaches the edge. It also updates state: m_rcImage takes the size of the picture
// drawn, and an empty m_rcDraw becomes the whole button.
void CPicButton::DrawItem(QPainter& p, bool down)
{
    const int w = width(), h = height();
    const bool enabled = isEnabled();
    // A toggle looks pressed by its check state alone, a push button only while held, and a plain
    // button never does.
    const bool pressedLook = (m_nMode == ModePush && down) || (m_nMode == ModeToggle && m_nCheck);
    const COLORREF back = m_crBack == COLORREF(-1) ? kDefaultBack : m_crBack;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, w, h, Q(back));
    p.setBackground(Q(back));

    // The picture.
    const QPixmap* image = nullptr;
    bool pressedImage = false;
    // A disabled button without a picture of its own falls through to the pressed or normal one.
    if (!enabled && !m_bmDisabled.isNull())
        image = &m_bmDisabled;
    else if (pressedLook && !m_bmDown.isNull()) {
        image = &m_bmDown;
        pressedImage = true;
    } else if (!m_bmNormal.isNull())
        image = &m_bmNormal;
    if (image) {
        m_rcImage.setSize(image->size());
        // A held push or toggle button moves its picture even when it has no pressed one; a
        // checked toggle showing the normal picture moves only while held.
        int shift = (pressedImage || (m_nMode != ModePlain && down)) ? 1 : 0;
        p.drawPixmap(m_rcImage.left() + shift, m_rcImage.top() + shift, *image, 0, 0, m_rcImage.width(),
                     m_rcImage.height());
    }

    // The caption.
    if (m_rcDraw.width() <= 0 || m_rcDraw.height() <= 0)
        m_rcDraw = rect();
    const QString caption = text();
    if (!caption.isEmpty()) {
        QRect rc = m_rcDraw;
        if (pressedLook)
            rc.translate(1, 1);
        p.setFont(m_pFont ? *m_pFont : font());
        COLORREF tc = !enabled ? kDisabledText : (m_crText == COLORREF(-1) ? 0 : m_crText);
        p.setPen(Q(tc));
        p.setBackgroundMode(Qt::TransparentMode);
        int flags = Qt::TextWordWrap | Qt::AlignTop | ((m_nStyle & StyleLeft) ? Qt::AlignLeft : Qt::AlignHCenter);
        if (m_nStyle & StyleVCenter) {
            QRect need = p.boundingRect(rc, flags, caption);
            // Only the top moves, by half the spare height: 80 high with text 28 high starts 26
            // lower. Text taller than the rectangle gives a negative shift and sticks out equally
            // above and below.
            rc.setTop(rc.top() + (rc.height() - need.height()) / 2);
        }
        p.drawText(rc, flags, caption);
    }
    // Drops the caption's font, pen and background mode before the border is drawn.
    p.restore();
    p.save();

    // The border.
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < m_nMargin; ++i)
        GdiRectangle(p, i, i, w - i, h - i);

    // The bevel.
    if (m_nMode == ModePush || m_nMode == ModeToggle) {
        QColor tl = Q(pressedLook ? kShadow : kHighlight);
        QColor br = Q(pressedLook ? kHighlight : kShadow);
        for (int i = 0; i < m_nFrameWidth; ++i) {
            int k = m_nMargin + i;
            // For an 80 by 40 button with margin 2 the first ring has k = 2, cx = 76 and cy = 36,
            // so its right column is x = 77. The loop ends once the rings have used up the inside.
            int x = k, y = k, cx = w - 2 * k, cy = h - 2 * k;
            if (cx <= 0 || cy <= 0)
                break;
            // The top and left strips stop one pixel short, which leaves the top right and bottom
            // left corners to the br colour.
            p.fillRect(x, y, cx - 1, 1, tl);
            p.fillRect(x, y, 1, cy - 1, tl);
            p.fillRect(x + cx - 1, y, 1, cy, br);
            p.fillRect(x, y + cy - 1, cx, 1, br);
        }
    }
    p.restore();
}

// ===== CCanButton ==========================================================

CCanButton::CCanButton(QWidget* parent) : CPicButton(parent)
{
    ResetCanister();
}

// LoadCanister keeps the old contents when an entry is blank, so call this first if a reused
// button must not go on showing its previous canister.
void CCanButton::ResetCanister()
{
    m_dScale = m_dCapacity = m_dReserve = m_dLevel = m_dStoredLevel = 0;
    m_crFill = 0;
    m_pColorant = nullptr;
    m_nColorant = -1;
    m_bCaptionArea = TRUE;
    m_bShowCanister = TRUE;
}

// Heights are measured from the floor ellipse's middle at B - 10. With the caption top at 100 and
// T = 0, H is 80; a level of 1000 on a scale of 2000 gives lvlH = 40, so the surface is centred on
// y = 50. The 20 pixels taken off H leave room for the floor and rim ellipses.
void CCanButton::DrawItem(QPainter& p, bool down)
{
    CPicButton::DrawItem(p, down);

    QRect r = rect();
    if (m_nCheck)
        r.translate(m_nFrameWidth, m_nFrameWidth);
    const int L = r.left(), T = r.top(), Rt = r.left() + r.width();
    int B = r.top() + r.height();
    // The caption's top is not moved by the checked shift, so the cylinder gets shorter instead:
    // with a frame of 3, H falls from 80 to 77 and the rim still ends 3 pixels lower.
    if (m_bCaptionArea)
        B = m_rcDraw.top();
    const int H = (B - T) - 20;
    // Fractions are cut before scaling, so a scale of 0.5 becomes 0 and WinMulDiv answers -1 for
    // both heights.
    const int scale = TruncToInt(m_dScale);
    const int capH = WinMulDiv(TruncToInt(m_dCapacity), H, scale);
    const int lvlH = WinMulDiv(TruncToInt(m_dLevel), H, scale);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPen black(Qt::black, 0);
    p.setPen(black);
    p.setBrush(Qt::NoBrush);
    if (!m_bShowCanister) {
        GdiEllipse(p, L + 5, B - 4, Rt - 5, B - 14);
        p.restore();
        return;
    }
    GdiEllipse(p, L + 4, B - 4, Rt - 4, B - 16);
    GdiVLine(p, L + 4, B - 10, B - 10 - capH);
    // The right wall stands on Rt - 5 because Rt - 4 is the ellipse's exclusive edge; both walls
    // thus meet its outermost columns.
    GdiVLine(p, Rt - 5, B - 10, B - 10 - capH);

    // Pen and brush share the liquid's colour so that no dark seam shows where body and ellipses
    // overlap. The body fills L + 5 to Rt - 6, just inside the walls, and the black outlines must
    // come afterwards or the liquid would cover them.
    p.setPen(QPen(Q(m_crFill), 0));
    p.setBrush(Q(m_crFill));
    GdiRectangle(p, L + 5, B - 10, Rt - 5, B - 10 - lvlH);
    GdiEllipse(p, L + 5, B - 5, Rt - 5, B - 15);
    GdiEllipse(p, L + 5, B - 5 - lvlH, Rt - 5, B - 15 - lvlH);

    p.setPen(black);
    p.setBrush(Qt::NoBrush);
    GdiEllipse(p, L + 5, B - 5 - lvlH, Rt - 5, B - 15 - lvlH);
    GdiEllipse(p, L + 4, B - 5 - capH, Rt - 4, B - 15 - capH);

    const int stored = TruncToInt(m_dStoredLevel), level = TruncToInt(m_dLevel);
    // Compared after truncation, so 1000.7 against 1000.2 counts as equal and draws no mark; a
    // stored level of 0 means there is none.
    if (stored != 0 && stored != level) {
        const int stH = WinMulDiv(stored, H, scale);
        const COLORREF back = m_crBack == COLORREF(-1) ? kDefaultBack : m_crBack;
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        // Opaque mode matters for the walls: they are already solid black, and only painting the
        // gaps in the background colour makes them look dotted.
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Q(back));
        if (stored > level) {
            GdiVLine(p, L + 4, B - 10 - lvlH, B - 10 - stH);
            GdiVLine(p, Rt - 5, B - 10 - lvlH, B - 10 - stH);
        }
        GdiEllipse(p, L + 5, B - 5 - stH, Rt - 5, B - 15 - stH);
    }
    p.restore();
}

namespace {

// Without an application or a current machine the section is "Machine 0".
std::string CanisterSection()
{
    CTessoraApp* app = TheApp();
    const ConfiguredMachine* m = app ? app->m_Machines.Current() : nullptr;
    return "Machine " + std::to_string(m ? m->number : 0);
}

} // namespace

void CCanButton::LoadCanister(int n, const std::string& machinesFile)
{
    const std::string section = CanisterSection();
    const std::string key = std::to_string(n + 1);
    // One byte longer than the size passed below, so the text ends in a zero even if all 1024 are
    // filled.
    char buffer[1025] = {};
    GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer, 1024, machinesFile.c_str());

    const CanisterEntry e = ParseCanisterEntry(buffer);
    // A blank code changes nothing. An unknown code clears the colorant but still takes the
    // numbers, and m_crFill keeps its old colour.
    if (!e.code.empty()) {
        CTessoraApp* app = TheApp();
        int index = -1;
        m_pColorant = app ? app->FindColorant(e.code, &index) : nullptr;
        m_nColorant = m_pColorant ? index : -1;
        if (m_pColorant)
            m_crFill = m_pColorant->m_crColor;
        m_dCapacity = e.capacity;
        m_dReserve = e.reserve;
        m_dLevel = e.level;
    }
    // Judged by the colorant held now, not by the entry just read, so a blank entry leaves an
    // earlier canister visible.
    m_bShowCanister = m_pColorant != nullptr;
}

BOOL CCanButton::SaveCanister(int n, const std::string& machinesFile) const
{
    const std::string section = CanisterSection();
    const std::string key = std::to_string(n + 1);
    if (!m_pColorant) {
        return WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, machinesFile.c_str());
    }
    // Canister 7 is written as 8=YO;1500.5;80.25;1234.5, for instance. Scale and stored level are
    // not saved.
    std::string value = FormatCanisterEntry(m_pColorant->m_strCode, m_dCapacity, m_dReserve, m_dLevel);
    return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), machinesFile.c_str());
}

// ===== CHueButton ==========================================================

CHueButton::CHueButton(QWidget* parent) : CPicButton(parent) {}

// Adding 15 before the whole division rounds to the nearest step: x = 50 of 200 is 90 degrees, and
// (90 + 15) / 30 * 30 is 90 again. The right end gives 360, not 0. A width of 0 makes WinMulDiv
// answer -1, which ends as 0.
int CHueButton::HueAt(int x, int width)
{
    return ((WinMulDiv(x, 360, width) + 15) / 30) * 30;
}

void CHueButton::DrawItem(QPainter& p, bool down)
{
    CPicButton::DrawItem(p, down);
    if (m_dHalfWidth == 0)
        return;
    const int w = width();
    // On a 360 pixel bar, hue 90 with half-width 15 gives 75 and 105; the right edge is exclusive,
    // so the outline stands on columns 75 and 104.
    int x1 = TruncToInt(w * (m_dHue - m_dHalfWidth) / 360);
    int x2 = TruncToInt(w * (m_dHue + m_dHalfWidth) / 360);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    GdiRectangle(p, x1, 0, x2, height());
    p.restore();
}

void CHueButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        CPicButton::mousePressEvent(e);
        return;
    }
    // The click picks a hue; the button neither looks pressed nor clicks.
    const int hue = HueAt(int(e->position().x()), width());
    // The hue is stored and repainted before anyone is told, so the parent's handler and the
    // signal's receivers already find the new value in m_dHue.
    m_dHue = hue;
    repaint();
    if (auto* wnd = dynamic_cast<CWnd*>(parentWidget()))
        wnd->SendMessage(WM_USER + 2, WPARAM(hue), 0);
    emit HueChanged(hue);
    e->accept();
}

// The left release is swallowed like the press; the base class sees neither, so it emits no
// clicked signal.
void CHueButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        e->accept();
        return;
    }
    CPicButton::mouseReleaseEvent(e);
}
