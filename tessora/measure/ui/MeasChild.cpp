/*
 * Takes colour readings from an instrument or from typed values, averages them, shows the curves
 * with the resulting Lab colour, and writes the average to the database. The page owns the spectra
 * in m_readings; ComputeAverage derives m_pAverage, m_lab and m_deltaE from them, and painting and
 * saving use those results. On screen a button click or host command arrives in WindowProc,
 * changes the list, and then needs ComputeAverage followed by ReadingsChanged, in that order.
 * DownloadSamples and SaveOneReading use the same averaging and saving with one reading at a time,
 * but skip the screen update.
 */
#include "tessora/measure/ui/MeasChild.h"

#include "tessora/measure/ui/ManualSpectreDlg.h"
#include "tessora/measure/ui/MeasPageNames.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/Measure.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextFormat.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/WaitDlg.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

TESSORA_IMPLEMENT_PAGE(CMeasChild)

CSpectreException::~CSpectreException() = default;

namespace {

// Texts of the page; the last two tell the operator what was not stored.
constexpr int kTextDescription = 91, kTextMeasure = 180, kTextDeltaE = 182, kTextDrop = 196, kTextFewReadings = 197,
              kTextTitle = 309, kTextManual = 375, kTextNotSaved = 5160, kTextNotStored = 3440, kTextNoReading = 5386;

// The pixel numbers in MakeGraph and DrawPage are laid out for this size, so a new size means
// changing both of them as well.
constexpr int kGraphW = 516, kGraphH = 292;

// Gives an empty string when there is no application object, so captions and messages then come
// out blank instead of failing.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// A COLORREF keeps red in its lowest byte, so 0x0000FF is red here, whereas the same number given
// straight to QColor would be blue.
QColor Color(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// a * b / c rounded, as the graph's x mapping wants it.
int Scale(int a, int b, int c)
{
    // A zero span, as in a spectre whose first and last wavelengths are equal, maps to 0 instead
    // of dividing by zero. Otherwise 150 nm of a 300 nm span over 280 pixels gives 140.
    return c == 0 ? 0 : int(std::llround(double(a) * b / c));
}

// Goes from spectrum to XYZ and then to Lab. A null spectre or a failed first conversion leaves
// the result at zero, so the caller cannot tell that apart from a true black.
LabValue LabOf(const SPECTRE* s)
{
    LabValue xyz{}, lab{};
    if (s && ovSpectreToXYZ(&xyz, s))
        ovXYZToLab(&lab, &xyz);
    return lab;
}

// Returns a separate spectre that the caller must free, or null when there is no source or the
// allocation fails.
SPECTRE* CopySpectre(const SPECTRE* s)
{
    SPECTRE* copy = nullptr;
    if (!s || SpectreAlloc(&copy, s->first, s->last, s->step) != 0)
        return nullptr;
    // The smaller of the two counts keeps the loop inside both value arrays, should they differ.
    const long long n = std::min(SpectreCount(s), SpectreCount(copy));
    for (long long i = 0; i < n; ++i)
        SpectreValues(copy)[i] = SpectreValues(s)[i];
    return copy;
}

// The empty graph: the curve area of 0 to 100 % over 400 to 700 nm, with
// the grid the curves are read against, and the panel for the values.
QImage MakeGraph()
{
    QImage img(kGraphW, kGraphH, QImage::Format_RGB32);
    img.fill(QColor(0xF4, 0xF4, 0xF0));
    QPainter p(&img);
    // The page's mapping, less the image's offset (x0 + 1, 11).
    const int left = 20, right = 300, top = 21, bottom = 263;
    p.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), Qt::white);
    QFont f("Arial");
    f.setPixelSize(10);
    p.setFont(f);
    for (int pc = 0; pc <= 100; pc += 10) {
        // One percent is 2.42 pixels: 0 % lies at 263, 50 % at 142 and 100 % at 21, which are the
        // bottom, middle and top of the area. DrawPage uses the same factor, so the two must
        // change together.
        const int y = 263 - int(pc * 2.42);
        p.setPen(QPen(QColor(pc % 50 == 0 ? 0xB0B0B0 : 0xDCDCDC), 1));
        p.drawLine(left, y, right, y);
        if (pc % 20 == 0) {
            p.setPen(QColor(0x505050));
            p.drawText(QRect(0, y - 6, left - 3, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(pc));
        }
    }
    for (int nm = 400; nm <= 700; nm += 50) {
        // The 300 nm range covers 280 pixels: 500 nm gives 93 after rounding and so x = 113.
        const int x = left + Scale(nm - 400, 280, 300);
        p.setPen(QPen(QColor(nm % 100 == 0 ? 0xB0B0B0 : 0xDCDCDC), 1));
        p.drawLine(x, top, x, bottom);
        if (nm % 100 == 0) {
            p.setPen(QColor(0x505050));
            p.drawText(QRect(x - 20, bottom + 3, 40, 12), Qt::AlignCenter, QString::number(nm));
        }
    }
    p.setPen(QColor(0x505050));
    p.drawText(QRect(right - 40, bottom + 15, 40, 12), Qt::AlignRight, "nm");
    p.drawText(QRect(left + 3, top - 14, 40, 12), Qt::AlignLeft, "%");
    p.setPen(QColor(0x808080));
    p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    // The values' panel beside the curves.
    p.fillRect(QRect(QPoint(340, 10), QPoint(kGraphW - 6, kGraphH - 6)), QColor(0xEA, 0xEA, 0xE4));
    return img;
}

// A 3-D frame: dark grey on the top and left, light grey on the bottom and right.
void Frame3D(QPainter& p, const QRect& r)
{
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// An RGB pixel value of the colour library's answer (0x00BBGGRR).
QRgb Pixel(uint32_t c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// Tries the date class's own parser, then two fixed slash forms, then the system locale's short
// format. `out` is written only on success, which SaveReading relies on to keep the current time
// when the text cannot be read.
bool ParseReadingDate(const std::string& text, dao::COleDateTime& out)
{
    const size_t b = text.find_first_not_of(" \t");
    // Blank text and text longer than 64 characters, counted before trimming, are refused at once.
    if (b == std::string::npos || text.size() > 64)
        return false;
    const std::string t = text.substr(b, text.find_last_not_of(" \t") + 1 - b);
    dao::COleDateTime d;
    if (d.ParseDateTime(t)) {
        out = d;
        return true;
    }
    auto valid = [](const dao::COleDateTime& v) {
        return v.year >= 1900 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 && v.day <= 31 &&
               v.hour >= 0 && v.hour <= 23 && v.minute >= 0 && v.minute <= 59 && v.second >= 0 && v.second <= 59;
    };
    // The width limits tell the two forms apart: for 2020/05/12 the first form reads 20 and then
    // finds a digit where it wants a slash, so only one field is read and the second form gets its
    // turn.
    for (const char* form : {"%2d/%2d/%4d %2d:%2d:%2d%c", "%4d/%2d/%2d %2d:%2d:%2d%c"}) {
        const bool dayFirst = form[1] == '2';
        int p[6] = {0, 0, 0, 0, 0, 0};
        char tail = 0;
        const int n = std::sscanf(t.c_str(), form, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &tail);
        // Three fields are a date alone, five add hour and minute, six add seconds. Four would be
        // an hour without minutes, and seven means text follows the seconds; both are passed over.
        // For example, 12/05/2020 14:30 gives five fields and is stored as 12 May, 14:30:00.
        if (n != 3 && n != 5 && n != 6)
            continue;
        dao::COleDateTime v;
        v.day = dayFirst ? p[0] : p[2];
        v.month = p[1];
        v.year = dayFirst ? p[2] : p[0];
        v.hour = n >= 5 ? p[3] : 0;
        v.minute = n >= 5 ? p[4] : 0;
        v.second = n == 6 ? p[5] : 0;
        // A month above 12 fails here, so 05/13/2020 is not taken as day first and goes on to the
        // later attempts.
        if (valid(v)) {
            out = v;
            return true;
        }
    }
    const QDateTime q = QLocale::system().toDateTime(QString::fromStdString(t), QLocale::ShortFormat);
    if (!q.isValid())
        return false;
    dao::COleDateTime v;
    v.year = q.date().year();
    v.month = q.date().month();
    v.day = q.date().day();
    v.hour = q.time().hour();
    v.minute = q.time().minute();
    v.second = q.time().second();
    if (!valid(v))
        return false;
    out = v;
    return true;
}

// The empty graph is drawn once here and reused by each paint. The bold font takes its face from
// the settings, or Arial when there is no application object.
CMeasChild::CMeasChild() : m_graph(MakeGraph())
{
    std::string face = "Arial";
    if (CTessoraApp* app = TheApp())
        face = app->Settings().Get(settings::key::OptionsFont);
    m_fontBold = QFont(QString::fromStdString(face));
    m_fontBold.setPixelSize(12);
    m_fontBold.setBold(true);
}

CMeasChild::~CMeasChild()
{
    // The instrument must stop pointing at this page before the page's members go, since it pushes
    // received data to its owner.
    if (m_pInstrument)
        m_pInstrument->SetOwner(nullptr);
    if (m_pWait && TheShell())
        TheShell()->EndWaitDlg(&m_pWait);
    FreeReadings();
}

// ----- instrument ---------------------------------------------------------

void CMeasChild::AttachInstrument(std::unique_ptr<CSpectre> instrument)
{
    // The old instrument is detached first, because the assignment below destroys it.
    if (m_pInstrument)
        m_pInstrument->SetOwner(nullptr);
    m_pInstrument = std::move(instrument);
    // A page on the screen takes the readings the instrument pushes.
    if (m_pInstrument && IsWindowCreated())
        m_pInstrument->SetOwner(this);
}

// Hands the instrument to the caller with no owner set, so it no longer reports to this page.
// Afterwards m_pInstrument is empty and OpenInstrument would create a new one.
std::unique_ptr<CSpectre> CMeasChild::TakeInstrument()
{
    if (m_pInstrument)
        m_pInstrument->SetOwner(nullptr);
    return std::move(m_pInstrument);
}

// Creates the instrument named in the settings and takes it through its start-up steps with a wait
// dialog. An instrument already held counts as open and is not started again.
BOOL CMeasChild::OpenInstrument()
{
    if (m_pInstrument)
        return TRUE;
    CTessoraApp* app = TheApp();
    if (!app)
        return FALSE;
    const std::string key = app->Settings().Get(settings::key::OptionsInstrument);
    m_pInstrument = CreateSpectre(key.c_str());
    if (!m_pInstrument)
        return FALSE;
    CTessoraShell* shell = TheShell();
    if (shell)
        m_pWait = shell->BeginWaitDlg(4, FALSE, FALSE);
    auto progress = [&](int pos) {
        if (shell && m_pWait)
            shell->SetWaitPos(&m_pWait, pos, nullptr);
    };
    // Only kError stops the sequence; other results let it go on. Throwing gives all four steps
    // one shared place for cleaning up.
    auto step = [](int result) {
        if (result == CSpectre::kError)
            throw CSpectreException();
    };
    try {
        // The settings are loaded before Open, so the connection is made with them.
        m_pInstrument->LoadSettings(app->m_strIniFile.c_str(), "Serial");
        step(m_pInstrument->Open(TRUE));
        progress(1);
        step(m_pInstrument->Identify(FALSE));
        progress(2);
        step(m_pInstrument->Configure(0));
        progress(3);
        step(m_pInstrument->ShowBanner());
    } catch (const CSpectreException&) {
        // A half-started instrument is dropped, because a non-null m_pInstrument is taken as ready
        // by the early return above and by DownloadSamples.
        m_pInstrument.reset();
        if (shell && m_pWait)
            shell->EndWaitDlg(&m_pWait);
        return FALSE;
    }
    if (shell && m_pWait)
        shell->EndWaitDlg(&m_pWait);
    return TRUE;
}

// ----- page ---------------------------------------------------------------

BOOL CMeasChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    SetBackBitmap(background);
    if (Args().Has("type"))
        m_nType = Args().GetInt("type", m_nType);
    // An unsized window is laid out as 640 by 480. DrawPage uses the same fallback, which keeps
    // the reading count beside the buttons.
    const int W = width() > 0 ? width() : 640, H = height() > 0 ? height() : 480;
    struct Def {
        int id, text;
        QRect rect;
    } defs[3] = {
        {kMeasure, kTextMeasure, QRect(QPoint(10, H - 40), QPoint(142, H - 10))},
        {kDrop, kTextDrop, QRect(QPoint(152, H - 40), QPoint(284, H - 10))},
        {kManual, kTextManual, QRect(QPoint(W - 142, H - 40), QPoint(W - 10, H - 10))},
    };
    const QFont* font = TheShell() && TheShell()->m_pFontBold ? TheShell()->m_pFontBold.get() : nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* b = new CPicButton(this);
        // The object name carries the command id, and Button() finds the control by it.
        b->setObjectName(QString::number(defs[i].id));
        b->SetButtonMode(CPicButton::ModePush);
        b->SetStyle(CPicButton::StyleVCenter);
        b->SetFrameWidth(2);
        b->SetFont(font);
        // The corner points are inclusive in QRect, so 10 to 142 would be 133 pixels wide; taking
        // one off gives the 132 the coordinates mean.
        b->SetWindowText(Text(defs[i].text));
        // A rectangle from corner to corner, as the page gives it.
        b->setGeometry(defs[i].rect.adjusted(0, 0, -1, -1));
        const int id = defs[i].id;
        // A click becomes a WM_COMMAND message, so the buttons take the same path through
        // WindowProc as the save and back commands. The id is captured by value because `defs` is
        // gone when the click comes.
        connect(b, &QAbstractButton::clicked, this, [this, id] { PostMessage(WM_COMMAND, WPARAM(id), 0); });
        b->show();
        m_pButtons[i] = b;
    }
    // Index 1 is the drop button, which has nothing to remove while the list is empty.
    // ReadingsChanged keeps this state up to date later.
    m_pButtons[1]->setEnabled(!m_readings.empty());
    // An instrument attached before the window existed was given no owner, so it gets one here.
    if (m_pInstrument)
        m_pInstrument->SetOwner(this);
    return TRUE;
}

// Sets up the host's commands for this page. Save follows whether there are readings, as in
// ReadingsChanged, and the navigation elements stay hidden until OnClose shows them again.
void CMeasChild::OnActivate(BOOL)
{
    if (!m_pHost)
        return;
    m_pHost->SetMenuState(FALSE, FALSE);
    m_pHost->SetCommandState(kBack, TRUE);
    m_pHost->SetCommandState(kSave, TRUE);
    m_pHost->SetCommandValue(kSave, !m_readings.empty());
    m_pHost->ShowNavElements(FALSE);
    m_pHost->SetTitle(Text(kTextTitle).c_str());
}

void CMeasChild::OnClose(BOOL)
{
    if (!m_pHost)
        return;
    m_pHost->SetMenuState(FALSE, FALSE);
    m_pHost->ShowNavElements(TRUE);
}

CPicButton* CMeasChild::Button(int id) const
{
    for (CPicButton* b : m_pButtons)
        if (b && b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

LRESULT CMeasChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The command id is the low 16 bits of wParam; what stands above them is ignored.
        const UINT id = UINT(wParam & 0xFFFF);
        ShellTrace("MEASURE " + std::to_string(id));
        switch (id) {
        case kMeasure:
        case kDrop:
            OnMeasure(id);
            return 0;
        case kManual:
            OnManualEntry();
            return 0;
        case kSave:
            OnSave();
            return 0;
        case kBack:
            OnBack();
            return 0;
        default:
            // Unknown commands leave the switch and reach the base class below, as do other
            // messages.
            break;
        }
    } else if (msg == CSerialComm::kReceivedMessage) {
        return OnInstrumentData(wParam, lParam);
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

// ----- readings -----------------------------------------------------------

void CMeasChild::FreeReadings()
{
    // Taken by reference so that SpectreFree works on the stored pointer itself. m_lab and
    // m_deltaE are not touched here and keep their old values until ComputeAverage runs again.
    for (SPECTRE*& s : m_readings)
        SpectreFree(&s);
    m_readings.clear();
    SpectreFree(&m_pAverage);
}

// Takes ownership of the spectre: the caller must not free it afterwards. Null is ignored without
// any update.
void CMeasChild::AddReading(SPECTRE* spectre)
{
    if (!spectre)
        return;
    m_readings.push_back(spectre);
    ComputeAverage();
    ReadingsChanged();
}

// Brings the window, the host's save command and the drop button into line with the list.
// ComputeAverage must have run before, because the repaint draws its results. The checks let it
// run before Create or without a host.
void CMeasChild::ReadingsChanged()
{
    ShellTrace("READINGS " + std::to_string(m_readings.size()));
    if (IsWindowCreated())
        repaint();
    const BOOL any = !m_readings.empty();
    if (m_pHost)
        m_pHost->SetCommandValue(kSave, any);
    if (m_pButtons[1])
        m_pButtons[1]->setEnabled(any);
}

// Handles both measuring and dropping: kMeasure adds a reading, another id removes the newest one.
// The average is worked out again in either case, even after a failed measurement.
void CMeasChild::OnMeasure(UINT id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (id == kMeasure) {
        SPECTRE* s = nullptr;
        bool told = false, taken = false;
        if (m_pInstrument && m_pInstrument->AllocSpectre(&s) == 0) {
            // The count of message boxes before and after shows whether the instrument has already
            // explained a failure, so the operator does not get a second message for it.
            const int before = m_pInstrument->BoxesShown();
            if (m_pInstrument->Measure(s, -1, nullptr, nullptr) == 0) {
                // From here the list owns the spectre; on failure it is freed at once instead.
                m_readings.push_back(s);
                taken = true;
            } else {
                SpectreFree(&s);
                told = m_pInstrument->BoxesShown() != before;
            }
        }
        // A reading that failed without the instrument saying why is not
        // dropped in silence.
        if (!taken && !told) {
            // Override cursors are stacked, so the wait cursor is taken off while the box is open
            // and put back to match the restore at the end.
            QApplication::restoreOverrideCursor();
            plat::MessageBox(Text(kTextNoReading), Text(kTextMeasure), MB_OK | MB_ICONSTOP, this);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } else if (!m_readings.empty()) {
        SpectreFree(&m_readings.back());
        m_readings.pop_back();
    }
    ComputeAverage();
    QApplication::restoreOverrideCursor();
    ReadingsChanged();
}

// Rebuilds the average from the whole list, so it holds after adding as well as after dropping.
// The oldest reading sets the wavelength range and step. The old results are cleared first, so an
// early return leaves no average and zero Lab values.
void CMeasChild::ComputeAverage()
{
    SpectreFree(&m_pAverage);
    m_lab = {0, 0, 0};
    m_deltaE = 0;
    if (m_readings.empty())
        return;
    const SPECTRE* oldest = m_readings.front();
    if (SpectreAlloc(&m_pAverage, oldest->first, oldest->last, oldest->step) != 0)
        return;
    const long long n = SpectreCount(m_pAverage);
    // The sums are built up in the average's own array, which relies on SpectreAlloc handing it
    // over filled with zeros.
    double* sum = SpectreValues(m_pAverage);
    int count = 0;
    for (const SPECTRE* r : m_readings) {
        // Each reading is taken at the average's wavelengths, whatever its
        // own step: a 10 nm reading after a 20 nm curve adds its 420 nm
        // value at 420 nm, not its 410 nm one.
        SPECTRE* onGrid = nullptr;
        // A reading with the same start and step is used directly, even if it runs further, since
        // only the first n values are read.
        const bool same = r->first == m_pAverage->first && r->step == m_pAverage->step && SpectreCount(r) >= n;
        if (!same && SpectreResample(&onGrid, r, m_pAverage->first, m_pAverage->last, m_pAverage->step) != 0)
            continue; // does not cover the average's range
        const double* v = SpectreValues(same ? r : onGrid);
        for (long long i = 0; i < n; ++i)
            sum[i] += v[i];
        SpectreFree(&onGrid);
        ++count;
    }
    if (count == 0) {
        SpectreFree(&m_pAverage);
        return;
    }
    // Divides by the readings that were actually added, not by the size of the list. With three
    // readings of which one could not be resampled, values of 40 and 50 give 45.
    for (long long i = 0; i < n; ++i)
        sum[i] /= count;
    m_lab = LabOf(m_pAverage);
    // The distance is from the newest reading to the average, which includes that reading. An
    // average of L 52 and a newest L of 54 with equal a and b give 2. With a single reading it
    // stays 0.
    if (m_readings.size() > 1) {
        const LabValue last = LabOf(m_readings.back());
        m_deltaE = std::sqrt((m_lab.L - last.L) * (m_lab.L - last.L) + (m_lab.a - last.a) * (m_lab.a - last.a) +
                             (m_lab.b - last.b) * (m_lab.b - last.b));
    }
}

// Lets the operator type a curve. With readings present, the dialog gets a spectre with the oldest
// one's step, so the typed values fall on the average's wavelengths; with none, it gets null and
// the operator picks the step.
void CMeasChild::OnManualEntry()
{
    SPECTRE* given = nullptr;
    if (!m_readings.empty()) {
        const SPECTRE* oldest = m_readings.front();
        // The dialog has fields for 400 to 700 nm by 10 or 20 nm only, so readings on another grid
        // cannot be joined by a typed one.
        if (oldest->first != 400 || oldest->last != 700 || (oldest->step != 10 && oldest->step != 20)) {
            plat::Beep();
            return;
        }
        if (SpectreAlloc(&given, 400, 700, oldest->step) != 0) {
            plat::Beep();
            return;
        }
    }
    CManualSpectreDlg dlg(this);
    dlg.m_pSpectre = given;
    if (dlg.DoModal() == IDOK && dlg.m_pSpectre) {
        // Ownership passes to the page here. The dialog's pointer is used rather than `given`,
        // because the dialog makes the spectre itself when none was given.
        AddReading(dlg.m_pSpectre);
    } else {
        SpectreFree(&dlg.m_pSpectre);
    }
}

// Takes a reading that the instrument sent by itself. Only a wParam of 1 with a positive lParam
// counts, and a reading that cannot be decoded is freed without a message.
LRESULT CMeasChild::OnInstrumentData(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 1 || lParam <= 0 || !m_pInstrument)
        return 0;
    SPECTRE* s = nullptr;
    if (m_pInstrument->AllocSpectre(&s) != 0)
        return 0;
    if (m_pInstrument->ReadReceived(s, nullptr, nullptr) == 0)
        AddReading(s);
    else
        SpectreFree(&s);
    return 0;
}

// ----- saving -------------------------------------------------------------

CDaoDatabaseEx* CMeasChild::Database() const
{
    if (m_pDatabase)
        return m_pDatabase;
    CTessoraApp* app = TheApp();
    return app && app->m_pMeasureDb ? app->m_pMeasureDb.get() : nullptr;
}

// Writes the average, its Lab values and its type as one record; the single readings are not
// stored. A null description asks the operator for one, while a given one, even if empty, is used
// without a dialog.
BOOL CMeasChild::SaveReading(const char* description, const char* date)
{
    if (!m_pAverage)
        return FALSE;
    CMeasure m;
    m.Type = m_nType;
    m.Date = dao::COleDateTime::GetCurrentTime();
    if (date)
        ParseReadingDate(date, m.Date); // else the current time stays
    if (description) {
        m.Desc = description;
    } else {
        CTextDlg dlg(this);
        dlg.m_strLabel = Text(kTextDescription);
        dlg.m_bShowCancel = FALSE;
        dlg.DoModal();
        // Whatever the field holds, also when the dialog was closed with Esc.
        m.Desc = plat::FromQ(dlg.Edit()->text());
    }
    m.LabL = m_lab.L;
    m.Laba = m_lab.a;
    m.Labb = m_lab.b;
    if (!m.SpectreAlloc(m_pAverage->first, m_pAverage->last, m_pAverage->step))
        return FALSE;
    const double* v = SpectreValues(m_pAverage);
    // The limit on both sizes keeps the copy inside the record's array and the average's.
    for (size_t i = 0; i < m.m_Values.size() && (long long)i < SpectreCount(m_pAverage); ++i)
        m.m_Values[i] = v[i];
    return m.Write(Database());
}

// Stores a single spectre without asking, provided a description is given. The page's readings are
// discarded and not restored, and the caller keeps its own spectre.
BOOL CMeasChild::SaveOneReading(const SPECTRE* spectre, const char* description, const char* date)
{
    // This comes before the copy is made, so `spectre` must not be one of the page's own readings.
    FreeReadings();
    m_nType = 0;
    SPECTRE* copy = CopySpectre(spectre);
    if (!copy)
        return FALSE;
    m_readings.push_back(copy);
    // With one reading the average equals that reading; this step is still needed because
    // SaveReading takes its values and Lab from the average.
    ComputeAverage();
    const BOOL written = SaveReading(description, date);
    FreeReadings();
    return written;
}

// Reads n stored samples from the instrument and writes each as its own record. A failed sample is
// counted and the loop goes on, so once the instrument is open, stored, unsaved and unread add up
// to the requested number. A negative n counts as 0.
SampleDownload CMeasChild::DownloadSamples(int n)
{
    SampleDownload result;
    result.requested = std::max(n, 0);
    if (!m_pInstrument && !OpenInstrument())
        return result;
    result.opened = true;
    CTessoraShell* shell = TheShell();
    CWaitDlg* wait = shell && result.requested > 0 ? shell->BeginWaitDlg(result.requested, FALSE, FALSE) : nullptr;
    FreeReadings();
    m_nType = 0;
    for (int i = 0; i < result.requested; ++i) {
        if (wait)
            shell->SetWaitPos(&wait, i, nullptr);
        SPECTRE* s = nullptr;
        char description[CSpectre::kDescSize] = {};
        char date[CSpectre::kDescSize] = {};
        // Samples are read by index from 0, whereas OnMeasure passes -1 for a fresh measurement.
        if (m_pInstrument->AllocSpectre(&s) != 0 || m_pInstrument->Measure(s, i, description, date) != 0) {
            SpectreFree(&s);
            ++result.unread;
            continue;
        }
        // Ends both texts at their last byte, so they can be read as strings even if the
        // instrument filled the buffers completely.
        description[sizeof description - 1] = date[sizeof date - 1] = '\0';
        m_readings.push_back(s);
        ComputeAverage();
        if (SaveReading(description, date))
            ++result.stored;
        else
            ++result.unsaved;
        // Emptying the list after each sample keeps the next one's average from mixing with it.
        FreeReadings();
    }
    if (wait)
        shell->EndWaitDlg(&wait);
    return result;
}

std::string CMeasChild::NotStoredText(const SampleDownload& result)
{
    if (result.AllStored() || !result.opened)
        return {};
    // The text takes two numbers in this order: how many were not stored, then how many were
    // requested. The result is empty if all were stored or the instrument never opened.
    return FormatChecked(Text(kTextNotStored), {(long long)result.NotStored(), (long long)result.requested});
}

void CMeasChild::OnSave()
{
    if (!m_pAverage) {
        plat::Beep();
        return;
    }
    int wanted = 1;
    if (CTessoraApp* app = TheApp())
        wanted = app->Settings().Get(settings::key::OptionsMeasCount);
    // With 3 readings wanted and 2 taken, the operator is asked. OK goes back to the page without
    // saving, and another answer saves what is there.
    if (ReadingCount() < wanted &&
        plat::MessageBox(Text(kTextFewReadings), Text(kTextMeasure), MB_OKCANCEL | MB_ICONINFORMATION, this) == IDOK)
        return;
    if (!SaveReading(nullptr, nullptr)) {
        // The readings stay on the page, so the operator can try again.
        plat::MessageBox(Text(kTextNotSaved), Text(kTextMeasure), MB_OK | MB_ICONSTOP, this);
        return;
    }
    ShellTrace("MEASURE SAVED");
    if (IsModal()) {
        EndModal(kSaved);
        return;
    }
    // Host and type are copied first, so nothing of this page is read once CloseChild has run.
    PageHost* host = m_pHost;
    const int type = m_nType;
    if (host && host->CloseChild(TRUE, FALSE))
        host->OpenNamedPage(measpages::kSpecChild, PageArgs().Set("type", type));
}

void CMeasChild::OnBack()
{
    if (IsModal())
        EndModal(kLeft);
    else if (m_pHost)
        m_pHost->CloseChild(FALSE, FALSE);
}

// ----- painting -----------------------------------------------------------

void CMeasChild::paintEvent(QPaintEvent* e)
{
    CChildWnd::paintEvent(e);
    QPainter p(this);
    DrawPage(p);
}

void CMeasChild::DrawPage(QPainter& p)
{
    const int W = width() > 0 ? width() : 640, H = height() > 0 ? height() : 480;
    const int x0 = (W - kGraphW) / 2;
    // The image sits one pixel inside the frame. Its own offset of (x0 + 1, 11) is what separates
    // MakeGraph's coordinates from the ones used for the curves below.
    p.drawImage(x0 + 1, 11, m_graph);
    Frame3D(p, QRect(QPoint(x0, 10), QPoint(x0 + kGraphW, 304)));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(m_fontBold);
    p.setPen(Qt::black);
    if (!m_readings.empty())
        p.drawText(QRect(QPoint(294, H - 40), QPoint(W / 2 + 40, H - 10)), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(m_readings.size()));

    // The curves stay inside the graph, whatever a typed value says.
    p.save();
    p.setClipRect(QRect(QPoint(x0 + 1, 11), QPoint(x0 + kGraphW - 1, 303)));
    auto curve = [&](const SPECTRE* s) {
        QPolygon line;
        const long long n = SpectreCount(s);
        for (long long i = 0; i < n; ++i) {
            const int nm = s->first + int(i) * s->step;
            // The clamp keeps the pixel numbers small before the conversion to int: 200 % gives y
            // = -210, which the clip then hides.
            const double v = std::clamp(SpectreValues(s)[i], -100.0, 200.0);
            // On a 400 to 700 nm curve, 550 nm at 50 % gives x0 + 161 and 153, which is (160, 142)
            // inside the image and so on its 50 % grid line.
            line << QPoint(x0 + 21 + Scale(nm - s->first, 280, s->last - s->first), 274 - int(v * 2.42));
        }
        p.drawPolyline(line);
    };
    p.setPen(QPen(Qt::black, 1));
    for (const SPECTRE* s : m_readings)
        curve(s);
    if (m_pAverage) {
        p.setPen(QPen(Color(0x0000FF), 1));
        curve(m_pAverage);
    }
    p.restore();
    // The colour plane, numbers and colour chip all come from the average, so without one the
    // panel stays empty.
    if (!m_pAverage)
        return;

    DrawColourPlane(p, QRect(QPoint(x0 + 351, 32), QPoint(x0 + 471, 152)), 34, m_lab);
    p.setFont(m_fontBold);
    p.setPen(Qt::black);
    const char* names[3] = {"L", "a", "b"};
    const double values[3] = {m_lab.L, m_lab.a, m_lab.b};
    for (int i = 0; i < 3; ++i) {
        const int y = 166 + 15 * i;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.02f", values[i]);
        p.drawText(QRect(x0 + 351, y, 24, 16), Qt::AlignLeft | Qt::AlignTop, names[i]);
        p.drawText(QRect(x0 + 376, y, 70, 16), Qt::AlignLeft | Qt::AlignTop, buf);
    }
    if (m_readings.size() > 1) {
        // The difference turns dark red from 5.0 upwards and is black below. The test uses the
        // exact value, so 4.96 is shown as 5.0 but stays black.
        p.setPen(Color(m_deltaE >= 5.0 ? 0x000080 : 0x000000));
        const QFontMetrics fm(m_fontBold);
        const QString delta = QString(QChar(0x0394));
        p.drawText(QRect(x0 + 451, 181, 14, 16), Qt::AlignLeft | Qt::AlignTop, delta);
        p.drawText(QRect(x0 + 451 + fm.horizontalAdvance(delta), 181, 12, 16), Qt::AlignLeft | Qt::AlignTop, "E");
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.01f", m_deltaE);
        p.drawText(QRect(x0 + 476, 181, W - 10 - (x0 + 476), 16), Qt::AlignLeft | Qt::AlignTop, buf);
        QFont small = TheShell() && TheShell()->m_pFontSmallBold ? *TheShell()->m_pFontSmallBold : m_fontBold;
        p.setFont(small);
        p.drawText(QRect(QPoint(x0 + 451, 195), QPoint(W - 10, 222)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   plat::ToQ(Text(kTextDeltaE)));
    }
    const QRect chip(QPoint(x0 + 350, 222), QPoint(x0 + 506, 283));
    CTessoraApp* app = TheApp();
    MonitorProfile monitor{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    GammaValues gamma{1.0, 1.0, 1.0};
    const uint32_t rgb = ovLabToRGB(&m_lab, app ? &app->m_Monitor : &monitor, app ? &app->m_Gamma : &gamma, nullptr);
    // The fill leaves out the top and left edges and covers the other two, which the frame then
    // draws over.
    p.fillRect(chip.adjusted(1, 1, 0, 0), QColor(Pixel(rgb)));
    Frame3D(p, chip);
}

// Draws a disc of the a and b values at the sample's own lightness, with a bar beside it that
// varies lightness at the sample's a and b. Both carry a marker for the sample.
void CMeasChild::DrawColourPlane(QPainter& p, const QRect& rect, int barWidth, const LabValue& lab)
{
    CTessoraApp* app = TheApp();
    MonitorProfile monitor{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    GammaValues gamma{1.0, 1.0, 1.0};
    const MonitorProfile* mp = app ? &app->m_Monitor : &monitor;
    const GammaValues* gp = app ? &app->m_Gamma : &gamma;

    // R shrunk by one pixel; right and bottom are exclusive, as the page counts them.
    const int left = rect.left() + 1, top = rect.top() + 1, right = rect.left() + rect.width() - 1,
              bottom = rect.top() + rect.height() - 1;
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    const int cx = left + w / 2, cy = top + h / 2, r = std::min(w, h) / 2;
    std::vector<LabValue> labs;
    std::vector<QPoint> points;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                // Across the width a runs from -100 upwards, and b grows towards the top, hence
                // the count from the bottom. `points` is filled in step with `labs`, so one index
                // serves both after the single conversion call.
                labs.push_back({lab.L, (x - left) * 200.0 / w - 100, (bottom - y - 1) * 200.0 / h - 100});
                points.emplace_back(x, y);
            }
    std::vector<uint32_t> rgbs(labs.size());
    if (!labs.empty() && ovLabListToRGB(int(labs.size()), labs.data(), rgbs.data(), mp, gp)) {
        QImage plane(w, h, QImage::Format_ARGB32);
        plane.fill(Qt::transparent);
        // Entries of 0xFFFFFFFF are skipped, so the page's background shows through there.
        for (size_t i = 0; i < points.size(); ++i)
            if (rgbs[i] != 0xFFFFFFFF)
                plane.setPixel(points[i].x() - left, points[i].y() - top, Pixel(rgbs[i]));
        p.drawImage(left, top, plane);
    }
    // The sample on the plane.
    const double a = std::clamp(lab.a, -100.0, 100.0), b = std::clamp(lab.b, -100.0, 100.0);
    const int mx = left + int((a + 100) * w / 200), my = bottom + 1 - int((b + 100) * h / 200);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawEllipse(QPoint(mx, my), 3, 3);
    // White circles inside and outside the black one keep the marker visible on dark and light
    // colours alike.
    p.setPen(Qt::white);
    p.drawEllipse(QPoint(mx, my), 2, 2);
    p.drawEllipse(QPoint(mx, my), 4, 4);

    // The lightness bar: dark at the top, light at the bottom.
    const int bl = right + 3 + 1, br = right + 3 + barWidth - 1, bt = top + 1, bb = bottom - 1;
    if (br > bl && bb > bt) {
        std::vector<LabValue> rows;
        // Lightness grows with y, so the marker below must count from the top too: L = 50 puts it
        // 59 pixels down.
        for (int y = bt; y < bb; ++y)
            rows.push_back({(y - top) * 100.0 / h, lab.a, lab.b});
        std::vector<uint32_t> rowRgb(rows.size());
        if (ovLabListToRGB(int(rows.size()), rows.data(), rowRgb.data(), mp, gp))
            for (size_t i = 0; i < rows.size(); ++i)
                if (rowRgb[i] != 0xFFFFFFFF) {
                    p.setPen(QColor(Pixel(rowRgb[i])));
                    // Row i belongs to y = bt + i. The end is br - 1 because drawLine includes its
                    // last point while br is exclusive.
                    p.drawLine(bl, bt + int(i), br - 1, bt + int(i));
                }
        const int ly = top + int(h * std::clamp(lab.L, 0.0, 100.0) / 100);
        p.setPen(Qt::black);
        p.drawRect(QRect(QPoint(bl - 3, ly - 3), QPoint(br + 3, ly + 3)));
        p.setPen(Qt::white);
        p.drawRect(QRect(QPoint(bl - 2, ly - 2), QPoint(br + 2, ly + 2)));
        p.drawRect(QRect(QPoint(bl - 4, ly - 4), QPoint(br + 4, ly + 4)));
    }
}
