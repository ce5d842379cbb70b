// The calibration dialog and ovShowGammaDlg.
#include "chroma/GammaDlg.h"
#include "chroma/Calibration.h"
#include "chroma/ChromaInternal.h"
#include "chroma/GammaTexts.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace chroma {
namespace {

// Lets the user set the monitor's gamma and, when a profile is given, its white point and
// phosphors, while sample areas are redrawn with the values being edited. ovShowGammaDlg checks
// its caller, optionally fills the records from the registry, runs one GammaDlg modally and
// optionally writes the result back. The bars and the list hold the state being edited: each
// change leads to Refresh, which schedules repaints, and the paint methods read the controls again
// through ShownGamma and WorkingProfile. The caller's records are touched by the dialog only when
// accept calls Confirm.
constexpr int kGammaMin = 793, kGammaMax = 1587; // cube roots of 0.5 and 4, x 1000
constexpr int kTempMin = 5000, kTempMax = 9500;
// The library's white at Y 85, drawn when no test colours are asked for.
constexpr LabValue kGreyXyz = {80.58308157099698, 85.0, 91.214501510574};

// Limited to 0.5 .. 4; a gamma that is not a number counts as the lower limit.
double Clamp(double g)
{
    // The negated test catches NaN too, since each comparison with NaN is false; g < 0.5 would let
    // it through to std::min.
    return !(g >= 0.5) ? 0.5 : std::min(g, 4.0);
}

// A control area that hands its painting to the dialog.
class Area : public QWidget {
public:
    // The callback captures the dialog, so an Area has to be a child of that dialog and go away
    // with it. It receives the area's own rectangle, starting at 0,0.
    Area(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
        : QWidget(parent), paint_(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint_(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

QColor ToColor(uint32_t c)
{
    // Red sits in the lowest byte, the reverse of QRgb: 0x0000FF is pure red here, so the value
    // can't be passed to QColor as it is.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Dialog units to pixels by the dialog font, as the dialog was laid out.
struct Units {
    double x, y;
    explicit Units(const QFont& f)
    {
        QFontMetricsF fm(f);
        // A dialog unit is a quarter of the font's average letter width, taken over 52 letters,
        // and an eighth of its height. With letters 8 pixels wide on average, 260 units make 520
        // pixels.
        x = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0 / 4.0;
        y = fm.height() / 8.0;
    }
    QRect operator()(int l, int t, int w, int h) const
    {
        return QRect(int(l * x + 0.5), int(t * y + 0.5), int(w * x + 0.5), int(h * y + 0.5));
    }
};

int UserLanguageId()
{
    switch (QLocale::system().language()) {
    case QLocale::German:
        return 1031;
    case QLocale::English:
        return 1033;
    case QLocale::Spanish:
        return 1034;
    case QLocale::French:
        return 1036;
    case QLocale::Italian:
        return 1040;
    default:
        // Zero stands for a language without texts; FindGammaTexts refuses it, so ChooseGammaTexts
        // goes on to Italian.
        return 0;
    }
}

bool g_dialogRunning = false; // one calibration dialog at a time

} // namespace

// The record pointers are kept, not copied, so both records must outlive the dialog. Each control
// gets its range and starting value before its signal is connected, so no Refresh runs on a
// half-built dialog; the one at the end fills the texts.
GammaDlg::GammaDlg(int flags, GammaValues* gamma, MonitorProfile* profile, const GammaTexts& texts, QWidget* parent)
    : QDialog(parent), flags_(flags), gamma_(gamma), profile_(profile)
{
    setWindowTitle(plat::ToQ(kGammaCaption));
    const Units du(font());
    auto label = [this](const char* text, const QRect& r, const char* name) {
        auto* l = new QLabel(plat::ToQ(text), this);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(r);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto frame = [this](const QRect& r) {
        auto* g = new QGroupBox(this);
        g->setGeometry(r);
        // Frames are siblings of the controls they surround, so they go to the bottom of the stack
        // to keep from covering them.
        g->lower();
    };
    auto bar = [this](const QRect& r, const char* name) {
        auto* b = new QScrollBar(Qt::Horizontal, this);
        b->setGeometry(r);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto area = [this](const QRect& r, const char* name, void (GammaDlg::*paint)(QPainter&, const QRect&) const) {
        auto* a = new Area(this, [this, paint](QPainter& p, const QRect& rr) { (this->*paint)(p, rr); });
        a->setGeometry(r);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    QRect okRect, cancelRect;
    // Without a profile the temperature bar, its text, the test area and the phosphor list stay
    // null. Code that uses them must test profile_ or the pointer first.
    if (!profile_) {
        setFixedSize(du(0, 0, 274, 159).size());
        frame(du(6, 8, 260, 31));
        label(texts.gammaHint, du(10, 16, 252, 19), "ctl1006");
        picture_ = area(du(6, 42, 260, 75), "ctl1002", &GammaDlg::PaintPicture);
        gammaBar_ = bar(du(6, 118, 260, 10), "ctl1001");
        gammaText_ = label("", du(6, 129, 44, 10), "ctl1000");
        okRect = du(163, 137, 50, 14);
        cancelRect = du(216, 137, 50, 14);
    } else {
        setFixedSize(du(0, 0, 274, 247).size());
        frame(du(6, 0, 262, 112));
        label(texts.monitorHint, du(11, 8, 224, 16), "ctl1007");
        tempText_ = label("", du(234, 10, 23, 10), "ctl1009");
        tempText_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        testArea_ = area(du(12, 28, 248, 66), "ctl1005", &GammaDlg::PaintTestArea);
        tempBar_ = bar(du(12, 95, 248, 10), "ctl1008");
        frame(du(6, 112, 262, 112));
        label(texts.gammaHint, du(12, 118, 202, 16), "ctl1006");
        gammaText_ = label("", du(214, 121, 44, 10), "ctl1000");
        gammaText_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        picture_ = area(du(12, 139, 248, 66), "ctl1002", &GammaDlg::PaintPicture);
        gammaBar_ = bar(du(12, 206, 248, 10), "ctl1001");
        phosphors_ = new QComboBox(this);
        phosphors_->setObjectName(QStringLiteral("ctl1003"));
        const QRect lr = du(6, 228, 81, 83);
        // Only the place and width of the 83-unit rectangle are used; at full height it would end
        // at 228 + 83 = 311, below the dialog's 247 units. The closed list is 14 units high.
        phosphors_->setGeometry(lr.left(), lr.top(), lr.width(), du(0, 0, 0, 14).height());
        phosphors_->hide();
        okRect = du(164, 227, 50, 14);
        cancelRect = du(218, 227, 50, 14);
    }
    auto* ok = new QPushButton(plat::ToQ(texts.ok), this);
    ok->setGeometry(okRect);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("ctlOK"));
    auto* cancel = new QPushButton(plat::ToQ(texts.cancel), this);
    cancel->setGeometry(cancelRect);
    cancel->setObjectName(QStringLiteral("ctlCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Gamma: the bar moves on the cube root, finer where the eye is.
    const double g = Clamp((gamma_->r + gamma_->g + gamma_->b) / 3.0);
    // The range comes before the value, because a new scroll bar reaches only to 99 and would cut
    // the value down.
    gammaBar_->setRange(kGammaMin, kGammaMax);
    gammaBar_->setSingleStep(1);
    gammaBar_->setPageStep(10);
    // Gamma 2.2 has the cube root 1.3006 and sets the bar to 1300. The limits 0.5 and 4 give 793
    // and 1587, exactly the ends of the range.
    gammaBar_->setValue(static_cast<int>(std::pow(g, 1.0 / 3.0) * 1000.0));
    connect(gammaBar_, &QScrollBar::valueChanged, this, [this](int) { Refresh(); });

    if (profile_) {
        tempBar_->setRange(kTempMin, kTempMax);
        tempBar_->setSingleStep(100);
        tempBar_->setPageStep(1000);
        const double white[2] = {profile_->xw, profile_->yw};
        const double t = ovWhitePoint2Temp(white);
        // A temperature of 0 means none was found for the white, and 6500 K is taken. The handler
        // isn't connected yet, so a start at 6504 stays there until the bar is moved.
        tempBar_->setValue(t != 0 ? static_cast<int>(t) : 6500);
        connect(tempBar_, &QScrollBar::valueChanged, this, [this](int v) {
            // The thumb rests on whole hundreds of kelvin.
            if (v % 100 != 0) {
                // Setting the value calls this handler again: 6543 becomes 6500, and that inner
                // call does the Refresh. Both ends of the range are whole hundreds, so rounding
                // down can't leave it.
                tempBar_->setValue(v - v % 100);
                return;
            }
            Refresh();
        });
        if (flags_ & OV_GAMMADLG_PHOSPHORS) {
            for (const PhosphorSet& s : kPhosphorSets)
                phosphors_->addItem(plat::ToQ(s.name));
            // Entries stand in table order, so the list index is also the phosphor number given to
            // ovSetMonitor. With no match the index is -1, nothing is selected and the profile
            // keeps its own phosphors.
            phosphors_->setCurrentIndex(FindPhosphorSet(profile_));
            phosphors_->show();
            connect(phosphors_, &QComboBox::currentIndexChanged, this, [this](int) { Refresh(); });
        }
    }
    Refresh();
}

GammaDlg::~GammaDlg() = default;

// The inverse of the constructor's cube root: 1300 gives 2.197. At the left end 793 gives
// 0.498677, which is raised to 0.5.
double GammaDlg::ShownGamma() const
{
    const double c = gammaBar_->value() / 1000.0;
    return Clamp(c * c * c);
}

// Works on a copy, so that cancelling leaves the caller's profile alone. The white is set after
// the phosphors, so the bar decides it; if the conversion fails, the earlier white stays.
MonitorProfile GammaDlg::WorkingProfile() const
{
    MonitorProfile p = profile_ ? *profile_ : MonitorProfile{};
    if (!profile_)
        return p;
    if ((flags_ & OV_GAMMADLG_PHOSPHORS) && phosphors_->currentIndex() >= 0)
        ovSetMonitor(&p, phosphors_->currentIndex(), -1);
    double white[2];
    if (ovTemp2WhitePoint(white, tempBar_->value())) {
        p.xw = white[0];
        p.yw = white[1];
    }
    return p;
}

void GammaDlg::Refresh()
{
    gammaText_->setText(QLocale().toString(ShownGamma(), 'g', 4));
    if (tempText_) {
        char text[32];
        // \260 is the degree sign in Windows-1252, so the text goes through ToQ like the dialog's
        // other byte strings.
        std::snprintf(text, sizeof text, "%d\260K", tempBar_->value());
        tempText_->setText(plat::ToQ(text));
    }
    picture_->update();
    if (testArea_)
        testArea_->update();
}

void GammaDlg::PaintPicture(QPainter& p, const QRect& r) const
{
    // Black with a white line on every even row, in device pixels, so that
    // its mean brightness is half of white. Made once per size.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // At a ratio of 1.5 a width of 260 becomes 390 device pixels. Stripes made in logical pixels
    // would be scaled and lose their even black and white.
    const QSize size(int(r.width() * dpr), int(r.height() * dpr));
    if (pattern_.size() != size) {
        pattern_ = QImage(size, QImage::Format_RGB32);
        pattern_.fill(Qt::black);
        for (int y = 0; y < size.height(); y += 2) {
            auto* line = reinterpret_cast<QRgb*>(pattern_.scanLine(y));
            std::fill(line, line + size.width(), qRgb(255, 255, 255));
        }
    }
    pattern_.setDevicePixelRatio(dpr);
    p.drawImage(r.topLeft(), pattern_);
    // The grey that a monitor of this gamma shows at half of white: gamma 1 gives 127, gamma 2.2
    // gives 186. When it blends into the stripes, the bar matches the monitor.
    const int grey = static_cast<int>(std::pow(0.5, 1.0 / ShownGamma()) * 255.0);
    p.fillRect(QRect(r.left() + r.width() / 4, r.top(), r.width() / 2, r.height()), QColor(grey, grey, grey));
}

void GammaDlg::PaintTestArea(QPainter& p, const QRect& r) const
{
    const MonitorProfile mp = WorkingProfile();
    const double g = ShownGamma();
    const GammaValues gv = {g, g, g};
    if (!(flags_ & OV_GAMMADLG_TESTCOLORS)) {
        p.fillRect(r, ToColor(ovXYZToRGB(&kGreyXyz, &mp, &gv, nullptr)));
        return;
    }
    // Cell (col,row) of a grid whose boundaries lie at the given fractions.
    auto cell = [](const QRect& a, const double* cuts, int col, int row) {
        // Neighbouring cells truncate the same boundary, so they meet without gap or overlap: a
        // width of 100 in thirds is cut at 33 and 66, giving 33, 33 and 34.
        const int l = a.left() + int(a.width() * cuts[col]);
        const int rr = a.left() + int(a.width() * cuts[col + 1]);
        const int t = a.top() + int(a.height() * cuts[row]);
        const int b = a.top() + int(a.height() * cuts[row + 1]);
        return QRect(l, t, rr - l, b - t);
    };
    const double thirds[4] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (int i = 0; i < 9; ++i)
        p.fillRect(cell(r, thirds, i % 3, i / 3), ToColor(ovLabToRGB(&kTestColors[9 + i], &mp, &gv, nullptr)));
    // The near-whites in the middle, the saturated colours left as a frame.
    const QRect inner = r.adjusted(r.width() / 9, r.height() / 9, -(r.width() / 9), -(r.height() / 9));
    const double sevenths[4] = {0.0, 2.0 / 7.0, 5.0 / 7.0, 1.0};
    for (int i = 0; i < 9; ++i)
        p.fillRect(cell(inner, sevenths, i % 3, i / 3), ToColor(ovLabToRGB(&kTestColors[i], &mp, &gv, nullptr)));
}

// Follows the same order as WorkingProfile, so what is stored matches the colours shown. All three
// channels receive one gamma: 1.8, 2.0 and 2.2 average to 2.0, put the bar at 1259 and are stored
// as 1.995617 even if it is never moved.
void GammaDlg::Confirm()
{
    if (profile_) {
        if ((flags_ & OV_GAMMADLG_PHOSPHORS) && phosphors_->currentIndex() >= 0)
            ovSetMonitor(profile_, phosphors_->currentIndex(), -1);
        const int t = tempBar_->value();
        double white[2];
        if (t >= kTempMin && t <= kTempMax && ovTemp2WhitePoint(white, t)) {
            profile_->xw = white[0];
            profile_->yw = white[1];
        }
    }
    // Not limited: the bar's ends give 0.498677 and 3.99...
    const double c = gammaBar_->value() / 1000.0;
    gamma_->r = gamma_->g = gamma_->b = c * c * c;
}

void GammaDlg::accept()
{
    // The records must be filled before the base class ends exec, since ovShowGammaDlg may write
    // them to the registry right afterwards.
    Confirm();
    QDialog::accept();
}

} // namespace chroma

// Returns 1 only after OK, and 0 for a refusal or a cancel. A null profile is allowed and gives
// the smaller, gamma-only dialog.
extern "C" int ovShowGammaDlg(int flags, void* parent, GammaValues* gamma, MonitorProfile* profile, int languageId)
{
    if (!gamma) {
        std::fputs("ovShowGammaDlg: no gamma record\n", stderr);
        return 0;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        std::fputs("ovShowGammaDlg: needs a QApplication and its thread\n", stderr);
        return 0;
    }
    // The modal loop keeps handling events, so the program can call in here again while the dialog
    // is open. The thread check above lets a plain bool do.
    if (chroma::g_dialogRunning) {
        std::fputs("ovShowGammaDlg: a calibration dialog is already open\n", stderr);
        return 0;
    }
    if (flags & OV_GAMMADLG_READ)
        ovReadRegister(profile, gamma);
    const chroma::GammaTexts* texts = chroma::ChooseGammaTexts(languageId, chroma::UserLanguageId());
    if (!texts)
        return 0;

    chroma::g_dialogRunning = true;
    auto* owner = static_cast<QWidget*>(parent);
    const int answer = plat::DoModal(
        "GammaDlg",
        [&]() {
            chroma::GammaDlg dlg(flags, gamma, profile, *texts, owner);
            return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        parent);
    chroma::g_dialogRunning = false;
    if (answer != IDOK)
        return 0;
    // The records hold the new calibration whatever the registry says.
    if ((flags & OV_GAMMADLG_WRITE) && !ovWriteRegister(profile, gamma))
        std::fputs("ovShowGammaDlg: the calibration could not be stored in the registry\n", stderr);
    return 1;
}
