// ControlGallery: the three display controls side by side, made through the
// automation factory from the libraries beside this program, with demo
// data. --grab <png> saves a picture of the window and ends.
#include "controls/host/OvCurveView.h"
#include "controls/host/OvDeltaGauge.h"
#include "controls/host/RowPanel40.h"

#include "platform/automation.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// Builds an absolute path from the program's own directory, so the current directory doesn't
// matter. A failure is printed and returned; main ignores the result, and a control that can't be
// created is then left out by its own Create check.
bool RegisterBeside(const QString& name)
{
    QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
    std::string error;
    HRESULT hr = plat::automation::RegisterServer(path.toStdString(), false, &error);
    if (FAILED(hr))
        std::fprintf(stderr, "%s: 0x%08X %s\n", qPrintable(path), unsigned(hr), error.c_str());
    return SUCCEEDED(hr);
}

// A smooth reflectance curve: a base level with a bump at one wavelength.
double Reflectance(int nm, double base, double peak, double centre, double width)
{
    // Distance from the centre in units of width, so the bump falls to 1/e one width away. For the
    // red card at 600 nm, d = (600 - 690) / 90 = -1, which gives 6 + 80 * 0.368, about 35.4. At
    // 690 nm the result is the full 86.
    double d = (nm - centre) / width;
    return std::clamp(base + peak * std::exp(-d * d), 0.0, 100.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString grab, pages;
    // The loop stops one short of the end because each option reads the argument after it; an
    // option given last, without a value, is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--grab")
            grab = argv[i + 1];
        else if (QString(argv[i]) == "--grab-pages")
            pages = argv[i + 1];
    }
    // Modal dialogs run through the prompt seam; with --grab-pages each one
    // is saved as a picture and closed.
    int shot = 0;
    // Installed before any control exists, so every later prompt passes through it. Prompts that
    // aren't dialogs get their default answer at once. The captured variables are locals of main
    // and outlive the event loop.
    plat::SetPromptHandler([&](const plat::PromptRequest& r) -> int {
        if (r.kind != plat::PromptRequest::Dialog)
            return plat::DefaultAnswer(r.style);
        if (!pages.isEmpty()) {
            QString file = QDir(pages).filePath(QString("%1-%2.png").arg(QString::fromStdString(r.dialog)).arg(++shot));
            // The timer is armed before r.run() because that call holds the flow until the dialog
            // ends; the shot is taken from inside the dialog's own event loop, and closing it lets
            // run() return. The file name is captured by value, since the local is gone when the
            // timer fires.
            QTimer::singleShot(300, [file] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    w->grab().save(file);
                    w->close();
                }
            });
        }
        return r.run ? r.run() : IDCANCEL;
    });

    // Registration has to precede the Create calls below, which look the classes up by identifier.
    for (const char* lib : {"libovDeltaGauge.so", "libRowPanel40.so", "libovCurveView.so"})
        RegisterBeside(lib);

    // Declared before the control hosts, so it is destroyed after them: each host deletes its own
    // child widget while the parent still exists.
    QWidget window;
    window.setWindowTitle("ControlGallery");
    window.resize(900, 420);
    window.setStyleSheet("QWidget#gallery { background: #d4d0c8; }");
    window.setObjectName("gallery");

    COvCurveView curve;
    if (curve.Create(&window, QRect(10, 10, 420, 250), 1071)) {
        // The lock spans the whole fill, three lines of 31 points each (400 to 700 in steps of
        // 10), and is released once the data is complete.
        curve.SetLockRedraw(true);
        struct Card {
            COLORREF color;
            const char* name;
            double base, peak, centre, width;
        } cards[] = {{RGB(200, 40, 40), "Red 1021", 6, 80, 690, 90},
                     {RGB(40, 140, 60), "Green 2204", 8, 38, 530, 45},
                     {RGB(40, 70, 190), "Blue 3310", 5, 45, 450, 40}};
        for (const Card& c : cards) {
            long line = curve.AddLine(c.color, c.name);
            for (int nm = 400; nm <= 700; nm += 10)
                curve.AddLinePoint(line, nm, Reflectance(nm, c.base, c.peak, c.centre, c.width));
        }
        curve.SetLockRedraw(false);
    }

    CovDeltaGauge gauge;
    if (gauge.Create(&window, QRect(440, 10, 340, 250), 1075)) {
        gauge.SetLockRedraw(true);
        gauge.SetRenderMode(1);
        gauge.SetLimitPerc(10);
        gauge.SetTextX("a");
        gauge.SetTextY("b");
        gauge.SetPlaneXYWidth(242);
        gauge.SetRefPoint(55, 30, 20);
        const double pts[][3] = {{0.3, 0.4, -0.2}, {-0.5, -0.3, 0.6}, {0.8, 0.9, 0.1}, {-0.2, 0.1, -0.7}};
        // Each row is l, x, y as a small offset, and the same numbers tint the colour. The first
        // gives RGB(200 + 12, 110 + 16, 90 - 8) = (212, 126, 82). Offsets within -1 to 1 keep all
        // channels between 50 and 240.
        for (const auto& p : pts)
            gauge.AddPoint(RGB(200 + int(p[0] * 40), 110 + int(p[1] * 40), 90 + int(p[2] * 40)), p[0], p[1], p[2]);
        gauge.SetLockRedraw(false);
    }
    CovDeltaGauge fill;
    if (fill.Create(&window, QRect(790, 10, 100, 250), 1076)) {
        fill.SetRenderMode(1);
        fill.SetRenderType(2);
        fill.SetRefPoint(55, 30, 20);
    }

    CRowPanel40 list;
    if (list.Create(&window, QRect(10, 270, 880, 140), 2119)) {
        list.SetBorderStyle(1);
        list.SetVScrollBar(true);
        list.SetAdvData(true);
        list.SetThick(2);
        list.SetColWidth(0, 40);
        list.SetColWidth(1, 90);
        list.SetColWidth(2, 260);
        list.SetColWidth(3, 120);
        list.SetColAlign(3, 2);
        const struct {
            COLORREF c;
            const char* code;
            const char* name;
            const char* qty;
        } colorants[] = {
            {RGB(250, 250, 245), "W1", "Titanium white", "12.500"}, {RGB(20, 20, 25), "K1", "Carbon black", "0.375"},
            {RGB(230, 180, 20), "Y2", "Oxide yellow", "3.250"},     {RGB(190, 40, 30), "R3", "Organic red", "1.125"},
            {RGB(20, 60, 160), "B1", "Phthalo blue", "0.500"},      {RGB(30, 120, 60), "G1", "Phthalo green", "0.250"},
            {RGB(150, 70, 30), "O2", "Oxide red", "2.000"}};
        // A row is one string with tabs between its four cells, matching columns 0 to 3 above. The
        // first cell carries the colour as a decimal COLORREF: carbon black is 20 + 20 * 256 + 25
        // * 65536, so its row starts with $(COL)1643540.
        for (const auto& c : colorants)
            list.AddRow("$(COL)" + std::to_string(c.c) + "\t" + c.code + "\t" + c.name + "\t" + c.qty + " ml");
        list.SetCurSel(2);
    }

    window.show();
    // Saving the dialogs takes precedence when both options are given. The work is put on a timer
    // so that it runs inside app.exec(), where exit() can end the loop.
    if (!pages.isEmpty()) {
        QTimer::singleShot(200, [&] {
            for (CControlHost* host : std::initializer_list<CControlHost*>{&gauge, &list, &curve}) {
                host->ShowProperties();
                // The host's Call is protected, so the about box is invoked on the object itself.
                // Dispatch() is null for a control that wasn't created, which skips it.
                if (plat::automation::Object* o = host->Dispatch()) {
                    std::vector<plat::automation::Variant> none;
                    o->Call(DISPID_ABOUTBOX, none);
                }
            }
            QApplication::exit(0);
        });
    } else if (!grab.isEmpty()) {
        QTimer::singleShot(200, [&] {
            // A picture that can't be written becomes exit status 1, so a script can detect it.
            bool ok = window.grab().save(grab);
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
