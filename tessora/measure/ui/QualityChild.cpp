/*
 * Judges a batch colour against its standard and presents the result on screen and on paper. The
 * caller sets the two spectres, CanOpen checks them, Create builds the chart, the curve view and
 * the button, and OnActivate turns the spectres into Lab and screen colours and fills the
 * controls. Painting and printing work from those stored colours, so both need OnActivate to have
 * run. The tolerance box is copied from the settings into the chart once, in Create, and read back
 * from there; the limit for ΔE stays in the settings.
 */
#include "tessora/measure/ui/QualityChild.h"

#include "platform/codepage.h"
#include "platform/prompt.h"
#include "platform/qt/printers.h"
#include "tessora/core/Bitmaps.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/PrinterSetup.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

TESSORA_IMPLEMENT_PAGE(CQualityChild)

namespace quality {

// ΔE is the straight-line distance in Lab and so is never negative, while the other three keep
// their sign. A standard of (50, 10, 0) and a batch of (53, 14, 0) give dL 3, da 4, db 0 and dE 5.
Difference Compare(const LabValue& standard, const LabValue& batch)
{
    Difference d;
    d.dL = batch.L - standard.L;
    d.da = batch.a - standard.a;
    d.db = batch.b - standard.b;
    d.dE = std::sqrt(d.dL * d.dL + d.da * d.da + d.db * d.db);
    return d;
}

// In the key names m marks the lower bound and p the upper one. The pairs are not put in order
// here: a lower bound above its upper one makes a box that no difference passes.
Limits ReadLimits(const settings::CSettings& s)
{
    namespace k = settings::key;
    Limits l;
    l.lMin = s.Get(k::OptionsQualityLm);
    l.lMax = s.Get(k::OptionsQualityLp);
    l.aMin = s.Get(k::OptionsQualityAm);
    l.aMax = s.Get(k::OptionsQualityAp);
    l.bMin = s.Get(k::OptionsQualityBm);
    l.bMax = s.Get(k::OptionsQualityBp);
    l.e = ReadLimitE(s);
    return l;
}

double ReadLimitE(const settings::CSettings& s)
{
    return s.Get(settings::key::OptionsQualityE);
}

// With all bounds at -1 and 1, a difference of 0.9 on each axis passes here although its ΔE is
// about 1.56. The button can therefore be black while the ΔE line of the table shows a failure. A
// NaN fails, because each comparison with it is false.
bool PassesBox(const Difference& d, const Limits& l)
{
    return d.dL >= l.lMin && d.dL <= l.lMax && d.da >= l.aMin && d.da <= l.aMax && d.db >= l.bMin && d.db <= l.bMax;
}

// The result is in the order E, L, a, b, which TableLines relies on when it pairs verdicts with
// names and values. ΔE has no sign, so its verdict carries no direction.
std::array<std::string, 4> Verdicts(const Difference& d, const Limits& l, const std::function<std::string(int)>& text)
{
    auto axis = [&](double v, double lo, double hi, int negative, int positive) {
        if (v >= lo && v <= hi)
            return text(290);
        // The word in brackets follows the sign of the difference, not the bound that was crossed.
        // With the usual box around zero the two agree: -1.4 against -1 to 1 gives the negative
        // text.
        return text(291) + " (" + text(v < 0 ? negative : positive) + ")";
    };
    return {d.dE <= l.e ? text(290) : text(291), axis(d.dL, l.lMin, l.lMax, 285, 284),
            axis(d.da, l.aMin, l.aMax, 287, 286), axis(d.db, l.bMin, l.bMax, 289, 288)};
}

// The folder and the name are joined without a separator, so backsDir must end with one. An empty
// suffix counts as plain and gives LOGO.BMP.
std::string LogoFile(const std::string& backsDir, const std::string& groupSuffix)
{
    // The suffix comes from the group table: anything that could leave the
    // folder or is no plain name gives the shop's own logo.
    bool plain = groupSuffix.size() <= 64 && groupSuffix.find("..") == std::string::npos;
    // Read as unsigned so that accented letters, which are bytes above 0x7F, are not taken for
    // control characters. The range test also comes before strchr because strchr would find a zero
    // byte at the end of its list.
    for (unsigned char c : groupSuffix)
        if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c))
            plain = false;
    return backsDir + "LOGO" + (plain ? groupSuffix : std::string()) + ".BMP";
}

} // namespace quality

namespace {

// A COLORREF keeps red in its lowest byte, then green, then blue, so this is pure red.
constexpr COLORREF kRed = 0x0000FF;

// Without an application object the texts are empty, and the page can still be built and painted.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

QColor Color(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::string Format(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Despite its name, format is no printf pattern: it is put as it stands between the numbered text
// and the value, so a percent sign in a description does no harm.
std::string Labelled(const char* format, int label, const std::string& value)
{
    return Text(label) + format + value;
}

// Top and left in one colour, bottom and right in the other, inside the
// rectangle from (l, t) to (r, b), right and bottom excluded.
void Frame3d(QPainter& p, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left edges stop one pixel short, which leaves the top right and bottom left
    // corners to the second colour. No pixel is painted twice except the bottom right one.
    p.fillRect(l, t, r - l - 1, 1, Color(topLeft));
    p.fillRect(l, t, 1, b - t - 1, Color(topLeft));
    p.fillRect(r - 1, t, 1, b - t, Color(bottomRight));
    p.fillRect(l, b - 1, r - l, 1, Color(bottomRight));
}

void Frame(QPainter& p, int l, int t, int r, int b)
{
    Frame3d(p, l, t, r, b, 0x404040, 0xC0C0C0);
}

// One line of text with its tabs expanded to stops every eight average
// characters, from the rectangle's left edge, centred in its height.
void DrawTabbed(QPainter& p, const QRect& r, const std::string& text)
{
    const QFontMetrics fm(p.font());
    // At least 1, because the tab stops are found by dividing by this width.
    const int tab = std::max(1, 8 * fm.averageCharWidth());
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    int x = 0;
    const QStringList parts = plat::ToQ(text).split('\t');
    const int base = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    for (int i = 0; i < parts.size(); ++i) {
        // Moves to the next stop strictly to the right: with stops every 40 pixels, text ending at
        // 39 continues at 40, but text ending at 40 continues at 80. Neighbouring columns
        // therefore never touch.
        if (i > 0)
            x = (x / tab + 1) * tab;
        p.drawText(r.left() + x, base, parts[i]);
        x += fm.horizontalAdvance(parts[i]);
    }
    p.restore();
}

// Text whose bottom lies on y: left-aligned from x, or ending at x.
void DrawOnLine(QPainter& p, int x, int y, const QString& text, bool rightAligned = false)
{
    const QFontMetrics fm(p.font());
    if (rightAligned)
        x -= fm.horizontalAdvance(text);
    // Qt places text by its baseline, so it is raised by the descent to bring its lowest part onto
    // y.
    p.drawText(x, y - fm.descent(), text);
}

// The difference table: labels, values, verdicts.
struct TableLine {
    QString label;
    QString value;
    QString verdict;
};

// Shared by the page and the report, so both show the same rows. Names, values and verdicts are
// three parallel arrays, and a change of order in one has to be made in Verdicts as well.
std::array<TableLine, 4> TableLines(const quality::Difference& d, const quality::Limits& l)
{
    const std::array<std::string, 4> verdicts = quality::Verdicts(d, l, Text);
    const double values[4] = {d.dE, d.dL, d.da, d.db};
    const char* names[4] = {"E", "L", "a", "b"};
    std::array<TableLine, 4> out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = {QString(QChar(0x0394)) + names[i], plat::ToQ(Format("%.3f", values[i])), plat::ToQ(verdicts[i])};
    return out;
}

QFont Font(const QString& face, int pixels, bool bold, bool italic = false)
{
    QFont f(face);
    // Qt refuses a pixel size of zero, which a size in millimetres can become after truncation on
    // a coarse device.
    f.setPixelSize(std::max(1, pixels));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Tied to a scope so that each override is undone exactly once, also when PrintReport returns
// early. Qt stacks override cursors, and one left over would keep the hourglass.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A null pointer and a spectre without values are treated alike; CanOpen, ComputeColors and the
// curve filling share this test.
bool Usable(const SPECTRE* s)
{
    return s && SpectreCount(s) > 0;
}

} // namespace

CQualityChild::CQualityChild()
{
    std::string face = "Arial";
    if (CTessoraApp* app = TheApp())
        face = app->Settings().Get(settings::key::OptionsFont);
    m_fontBold = Font(plat::ToQ(face), 16, true);
}

CQualityChild::~CQualityChild() = default;

BOOL CQualityChild::CanOpen()
{
    // Both colours are needed: without them the page has nothing to judge.
    return Usable(m_pStandard) && Usable(m_pBatch);
}

// FALSE only when the page's own window cannot be made. The controls are set up here without data,
// which OnActivate supplies.
BOOL CQualityChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    SetBackBitmap(background);

    const quality::Limits l = TheApp() ? quality::ReadLimits(TheApp()->Settings()) : quality::Limits{};
    // A control that is not registered is left out: the page still judges.
    if (m_gauge.Create(this, QRect(QPoint(21, 161), QPoint(313, 348)), kGaugeId)) {
        m_gauge.SetLockRedraw(true);
        m_gauge.SetBackColor(0xC0C0C0);
        m_gauge.SetPlaneXYWidth(190);
        m_gauge.SetLMin(l.lMin);
        m_gauge.SetLMax(l.lMax);
        // The chart's X axis carries a and its Y axis carries b. CurrentLimits reads the bounds
        // back with the same pairing, so both places must change together.
        m_gauge.SetXMin(l.aMin);
        m_gauge.SetXMax(l.aMax);
        m_gauge.SetYMin(l.bMin);
        m_gauge.SetYMax(l.bMax);
        m_gauge.SetTextX("a");
        m_gauge.SetTextY("b");
        m_gauge.SetLAreaColor(0xDCDCDC);
        m_gauge.SetLockRedraw(false);
    }
    if (m_curves.Create(this, QRect(QPoint(326, 161), QPoint(618, 348)), kCurvesId)) {
        m_curves.SetLockRedraw(true);
        m_curves.SetBackColor(0xC0C0C0);
        m_curves.SetLockRedraw(false);
    }

    // The page is the button's Qt parent and deletes it, so the destructor has nothing to free.
    m_pContinue = new CPicButton(this);
    m_pContinue->setObjectName(QString::number(kContinueId));
    m_pContinue->setGeometry(QRect(QPoint(20, 430), QPoint(139, 459)));
    m_pContinue->SetWindowText(Text(183));
    m_pContinue->SetStyle(CPicButton::StyleVCenter);
    m_pContinue->SetFrameWidth(2);
    CTessoraShell* shell = TheShell();
    if (shell && shell->m_pFontBold)
        m_pContinue->SetFont(shell->m_pFontBold.get());
    // Posted rather than handled at once, so the button has finished its click before OnContinue
    // ends the modal run.
    connect(m_pContinue, &QAbstractButton::clicked, this, [this] { PostMessage(WM_COMMAND, kContinueId, 0); });
    m_pContinue->show();
    return TRUE;
}

quality::Limits CQualityChild::CurrentLimits() const
{
    // The box lives in the chart once it is made; the settings stand in for
    // a chart that could not be.
    quality::Limits l = TheApp() ? quality::ReadLimits(TheApp()->Settings()) : quality::Limits{};
    if (m_gauge.IsCreated()) {
        l.lMin = m_gauge.GetLMin();
        l.lMax = m_gauge.GetLMax();
        l.aMin = m_gauge.GetXMin();
        l.aMax = m_gauge.GetXMax();
        l.bMin = m_gauge.GetYMin();
        l.bMax = m_gauge.GetYMax();
    }
    // The chart holds only the six bounds of the box, so l.e still has the value from the settings
    // or the default.
    return l;
}

// Uses the Lab values kept by ComputeColors, not the spectres. Before the first activation both
// are zero, and so is the difference.
quality::Difference CQualityChild::CurrentDifference() const
{
    return quality::Compare(m_labStandard, m_labBatch);
}

// Fills the Lab value, the screen colour and the gamut flag of both samples. The fixed profile and
// gamma serve only when there is no application to supply the monitor's own.
void CQualityChild::ComputeColors()
{
    static const MonitorProfile kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    static const GammaValues kGamma{1.0, 1.0, 1.0};
    const CTessoraApp* app = TheApp();
    const MonitorProfile* monitor = app ? &app->m_Monitor : &kSrgb;
    const GammaValues* gamma = app ? &app->m_Gamma : &kGamma;
    auto one = [&](const SPECTRE* s, LabValue& lab, COLORREF& rgb, BOOL& outOfGamut) {
        LabValue xyz{0, 0, 0};
        // The outputs are cleared first, so a spectre that cannot be converted shows as black with
        // a zero Lab instead of keeping the colour of an earlier activation.
        lab = {0, 0, 0};
        rgb = 0;
        outOfGamut = FALSE;
        if (!Usable(s) || !ovSpectreToXYZ(&xyz, s))
            return;
        // Lab is taken from XYZ and not from the RGB value, so the verdicts do not depend on the
        // monitor profile. The profile affects only the patches on the screen.
        ovXYZToLab(&lab, &xyz);
        int out = 0;
        rgb = COLORREF(ovXYZToRGB(&xyz, monitor, gamma, &out));
        outOfGamut = out ? TRUE : FALSE;
    };
    one(m_pStandard, m_labStandard, m_rgbStandard, m_bStandardOutOfGamut);
    one(m_pBatch, m_labBatch, m_rgbBatch, m_bBatchOutOfGamut);
}

void CQualityChild::OnActivate(BOOL)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetCommandState(kPrintCommand, TRUE);
    }
    // Has to come before everything below: the difference, the chart's reference point and the
    // button's colour all depend on the Lab values it stores.
    ComputeColors();
    const quality::Difference d = CurrentDifference();

    if (m_gauge.IsCreated()) {
        m_gauge.SetLockRedraw(true);
        // The reference is the standard's absolute Lab value, while the point added below is given
        // as a difference from it. The old points are removed first, or a second activation would
        // show the batch twice.
        m_gauge.SetRefPoint(m_labStandard.L, m_labStandard.a, m_labStandard.b);
        m_gauge.RemoveAll();
        m_gauge.AddPoint(kRed, d.dL, d.da, d.db);
        m_gauge.SetLockRedraw(false);
    }
    if (m_curves.IsCreated()) {
        m_curves.SetLockRedraw(true);
        m_curves.RemoveAllLines();
        // The line is added even for a spectre without values, which then has its text but no
        // points. Each wavelength follows from the grid: with first 400 and step 10, value 3 lies
        // at 430.
        auto line = [this](const SPECTRE* s, COLORREF color, int text) {
            const long n = m_curves.AddLine(color, Text(text));
            const long long count = Usable(s) ? SpectreCount(s) : 0;
            const double* v = SpectreValues(s);
            for (long long i = 0; i < count; ++i)
                m_curves.AddLinePoint(n, long(s->first + i * s->step), v[i]);
        };
        line(m_pStandard, 0, 501);
        line(m_pBatch, kRed, 283);
        m_curves.SetLockRedraw(false);
    }
    if (m_pContinue && !m_pContinue->isHidden()) {
        // The colour is only a warning. The button stays enabled, so the operator may go on with a
        // batch outside the box as well as with one inside it.
        m_pContinue->SetTextColor(quality::PassesBox(d, CurrentLimits()) ? 0 : kRed);
        m_pContinue->update();
    }
    update();
}

void CQualityChild::OnContinue()
{
    EndModal(kContinueId);
}

LRESULT CQualityChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The command number is in the low word of wParam. Commands not handled here go on to the
        // base class.
        switch (int(wParam & 0xFFFF)) {
        case kContinueId:
            OnContinue();
            return 0;
        case kPrintCommand:
            OnPrint();
            return 0;
        default:
            break;
        }
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CQualityChild::paintEvent(QPaintEvent* e)
{
    // The base class paints first, so that the frames, patches and texts drawn afterwards lie on
    // top.
    CChildWnd::paintEvent(e);
    QPainter p(this);
    OnPaint(p);
}

void CQualityChild::OnPaint(QPainter& p)
{
    p.setFont(m_fontBold);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);

    Frame(p, 10, 10, 630, 140);
    Frame(p, 10, 150, 630, 360);
    Frame(p, 10, 370, 630, 470);

    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // A QRect made from two corner points includes both, so this one is 295 pixels wide and 20
    // high. Frame takes right and bottom as excluded, hence its rounder numbers.
    p.drawText(QRect(QPoint(20, 20), QPoint(314, 39)), flags, plat::ToQ(Labelled(": ", 501, m_strStandard)));
    p.drawText(QRect(QPoint(325, 20), QPoint(619, 39)), flags, plat::ToQ(Labelled(": ", 283, m_strBatch)));

    // The patches meet between x 319 and 320 with no gap, so the eye compares the colours edge to
    // edge. The frame is drawn after them because it covers their outermost pixels.
    p.fillRect(QRect(QPoint(20, 50), QPoint(319, 129)), Color(m_rgbStandard));
    p.fillRect(QRect(QPoint(320, 50), QPoint(619, 129)), Color(m_rgbBatch));
    Frame(p, 20, 50, 620, 130);
    // The mark stands in the margin beside the patch and tells that the monitor cannot show this
    // colour exactly.
    if (m_bStandardOutOfGamut)
        p.drawText(QRect(QPoint(10, 50), QPoint(19, 129)), Qt::AlignCenter, QStringLiteral("!"));
    if (m_bBatchOutOfGamut)
        p.drawText(QRect(QPoint(620, 50), QPoint(629, 129)), Qt::AlignCenter, QStringLiteral("!"));

    // These frames lie one pixel outside the chart and the curve view, which are child windows and
    // would cover anything drawn under them.
    Frame(p, 20, 160, 315, 350);
    Frame(p, 325, 160, 620, 350);

    const std::array<TableLine, 4> lines = TableLines(CurrentDifference(), CurrentLimits());
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = 400 + 20 * int(i);
        DrawOnLine(p, 200, y, lines[i].label);
        DrawOnLine(p, 310, y, lines[i].value, true);
        DrawOnLine(p, 330, y, lines[i].verdict);
    }
}

void CQualityChild::OnPrint()
{
    if (!plat::PrintersAvailable()) {
        plat::MessageBox(Text(kNoPrinterText), "Tessora", MB_OK | MB_ICONEXCLAMATION, this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterSetup(printer, this))
        return;
    // PrintReport makes the copies itself, one page each. If the printer kept its own count as
    // well, a request for 3 copies could come out as 9 pages.
    const int copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    // Paints at once instead of waiting for the event loop, which does not run while the report is
    // being printed.
    repaint();
    if (!PrintReport(printer, copies))
        plat::MessageBox(Text(kPrintFailedText), "Tessora", MB_OK | MB_ICONEXCLAMATION, this);
}

bool CQualityChild::PrintReport(QPrinter& printer, int copies)
{
    WaitCursor wait;
    printer.setDocName(QStringLiteral("Tessora"));
    QPainter p;
    if (!p.begin(&printer))
        return false;
    for (int i = 0; i < std::max(1, copies); ++i) {
        // The painter starts on a fresh page, so a new one is needed only from the second copy on.
        if (i > 0 && !printer.newPage())
            break;
        PaintReportPage(p, printer);
    }
    p.end();
    return true;
}

// The layout is in millimetres, and X and Y turn them into device pixels, cutting off fractions.
// On a printable width of 200 mm and 4000 pixels, X(10) is 200. The painter's state is saved and
// restored, so each copy starts alike.
void CQualityChild::PaintReportPage(QPainter& p, QPrinter& printer)
{
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const QRectF mm = printer.pageRect(QPrinter::Millimeter);
    const int W = page.width(), H = page.height();
    const double xs = W / mm.width(), ys = H / mm.height();
    auto X = [&](double v) { return int(v * xs); };
    auto Y = [&](double v) { return int(v * ys); };
    const QString arial = QStringLiteral("Arial");
    const double pageW = mm.width();

    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);

    p.setFont(Font(arial, Y(2), false, true));
    p.drawText(QRect(0, 0, W, H), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
               QStringLiteral("Olvaro - Tessora "));

    // The group's logo, the shop's own when that one cannot be drawn.
    std::string backs, suffix;
    if (const CTessoraApp* app = TheApp())
        backs = app->m_strBacksDir;
    // Only the main window knows a group suffix; under another host it stays empty and the shop's
    // logo is used.
    if (const auto* main = dynamic_cast<CMainW*>(m_pHost))
        suffix = main->GetGroupSuffix();
    const int logoLeft = (W - X(100)) / 2;
    if (!DrawBitmapFile(p, logoLeft, 0, X(100), X(20), quality::LogoFile(backs, suffix)))
        DrawBitmapFile(p, logoLeft, 0, X(100), X(20), backs + "LOGO.BMP");
    DrawBitmapFile(p, logoLeft, H - Y(20), X(100), X(20), backs + "VENDOR.BMP");

    // The running position from the top, in millimetres. The lambdas below capture it by
    // reference, so each draws at the place y has when it is called.
    double y = 30;
    // A quarter of a millimetre thick but at least one pixel, so that the rule does not vanish at
    // a low resolution.
    auto rule = [&](double at) { p.fillRect(QRect(0, Y(at), W, std::max(1, Y(0.25))), Qt::black); };
    p.setFont(Font(arial, Y(6), true));
    p.drawText(QRect(QPoint(0, Y(y)), QPoint(W - 1, Y(y + 10) - 1)), Qt::AlignCenter | Qt::TextSingleLine,
               plat::ToQ(Text(292)));
    rule(y + 10);
    y += 10;

    auto color = [&](int label, const std::string& description, const LabValue& lab) {
        p.setFont(Font(arial, Y(4), true));
        DrawTabbed(p, QRect(QPoint(X(10), Y(y + 5)), QPoint(X(pageW / 2 - 5) - 1, Y(y + 15) - 1)),
                   Labelled(":\t", label, description));
        // XYZ is worked out again from Lab, since ComputeColors does not keep it. It travels in a
        // LabValue, whose L, a and b then stand for X, Y and Z.
        LabValue xyz{0, 0, 0};
        ovLabToXYZ(&xyz, &lab);
        char buf[160];
        p.setFont(Font(arial, Y(3), false));
        std::snprintf(buf, sizeof buf, "Lab:\t%9.03f\t%9.03f\t%9.03f", lab.L, lab.a, lab.b);
        DrawTabbed(p, QRect(QPoint(X(pageW / 2 - 5), Y(y + 5)), QPoint(X(pageW - 10) - 1, Y(y + 9) - 1)), buf);
        std::snprintf(buf, sizeof buf, "XYZ:\t%9.03f\t%9.03f\t%9.03f", xyz.L, xyz.a, xyz.b);
        DrawTabbed(p, QRect(QPoint(X(pageW / 2 - 5), Y(y + 9)), QPoint(X(pageW - 10) - 1, Y(y + 13) - 1)), buf);
        y += 10;
    };
    color(501, m_strStandard, m_labStandard);
    color(283, m_strBatch, m_labBatch);

    p.setFont(Font(arial, Y(4), true));
    // Unlike color, this does not move y on; the caller does.
    auto line = [&](const std::string& text) {
        DrawTabbed(p, QRect(QPoint(X(10), Y(y + 5)), QPoint(W - 1, Y(y + 10) - 1)), text);
    };
    const std::string key = TheApp() ? TheApp()->Settings().Get(settings::key::OptionsInstrument) : "NONE";
    if (strcasecmp(key.c_str(), "NONE") != 0) {
        // The instrument object is made only to ask its name and is deleted at the end of this
        // block.
        if (std::unique_ptr<CSpectre> instrument = CreateSpectre(key.c_str()))
            line(Labelled(":\t", 293, instrument->GetName()));
    }
    // Advances even when no instrument line was printed, so the rest of the report keeps its
    // place.
    y += 10;

    const quality::Limits l = CurrentLimits();
    const double e = TheApp() ? quality::ReadLimitE(TheApp()->Settings()) : l.e;
    char limits[256];
    std::snprintf(limits, sizeof limits,
                  ":\tL (%.02f \xF7 %.02f)\ta (%.02f \xF7 %.02f)\tb (%.02f \xF7 %.02f)\tE (%.02f)", l.lMin, l.lMax,
                  l.aMin, l.aMax, l.bMin, l.bMax, e);
    line(Text(294) + limits);
    y += 10;
    line(Text(295) + ":\tD65 (6500\xB0K)");
    rule(y + 15);
    y += 20;

    // The charts draw themselves, on white, with the print's sizes.
    const QRect gaugeBox(QPoint(X(10), Y(y)), QPoint(X(80) - 1, Y(y + 50) - 1));
    const QRect curveBox(QPoint(X(90), Y(y)), QPoint(X(pageW - 10) - 1, Y(y + 50) - 1));
    // The report borrows the control shown on the page. Each property changed for paper is saved
    // before and put back after, with redrawing locked meanwhile; one that is changed but not
    // restored would stay changed on the screen.
    if (m_gauge.IsCreated()) {
        const COLORREF back = m_gauge.GetBackColor();
        const long radius = m_gauge.GetPointRadius(), plane = m_gauge.GetPlaneXYWidth();
        m_gauge.SetLockRedraw(true);
        m_gauge.SetBackColor(0xFFFFFF);
        m_gauge.SetPointRadius(std::max(1, X(1)));
        m_gauge.SetPlaneXYWidth(gaugeBox.height());
        m_gauge.Draw(p, gaugeBox);
        m_gauge.SetBackColor(back);
        m_gauge.SetPointRadius(radius);
        m_gauge.SetPlaneXYWidth(plane);
        m_gauge.SetLockRedraw(false);
    }
    if (m_curves.IsCreated()) {
        const COLORREF back = m_curves.GetBackColor(), lines = m_curves.GetLinesColor();
        const long hue = m_curves.GetHueHeight(), lum = m_curves.GetLumWidth();
        m_curves.SetLockRedraw(true);
        m_curves.SetBackColor(0xFFFFFF);
        m_curves.SetLinesColor(0);
        m_curves.SetHueHeight(0);
        m_curves.SetLumWidth(X(3));
        m_curves.Draw(p, curveBox);
        m_curves.SetBackColor(back);
        m_curves.SetLinesColor(lines);
        m_curves.SetHueHeight(hue);
        m_curves.SetLumWidth(lum);
        m_curves.SetLockRedraw(false);
    }
    // By now y is 150: the rows below end at 160, 170, 180 and 190 mm and the last rule is at 195.
    // The bitmap at the foot takes the lowest 20 mm of the page, which limits how much can be
    // added.
    y += 50;

    p.setFont(Font(arial, Y(4), true));
    const std::array<TableLine, 4> rows = TableLines(CurrentDifference(), l);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int at = Y(y + 10 + 10 * double(i));
        DrawOnLine(p, X(10), at, rows[i].label);
        DrawOnLine(p, X(40), at, rows[i].value, true);
        DrawOnLine(p, X(50), at, rows[i].verdict);
    }
    rule(y + 45);
    p.restore();
}
