// WidgetGallery: one of each owner-drawn button, the colour list, the purge
// dialog of the machine pages and the shell's welcome dialog, over the demo installation's texts and colorants.
//   WidgetGallery [--demo <work folder>] [--grab <folder>] [--welcome <file.rtf>]
// With --grab it writes widgets.png, purge.png and welcome.png and ends.
#include "tessora/core/TessoraApp.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"
#include "tessora/machines/ui/PurgeDlg.h"
#include "tessora/shell/WelcomeDlg.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// One vertical line per pixel, its hue x * 360 / w: at w = 150, x = 75 gives 180 and the last
// column, 149, gives 357. The cap of 359 is the largest hue QColor takes.
QPixmap HueSpectrum(int w, int h)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    for (int x = 0; x < w; ++x) {
        p.setPen(QColor::fromHsv(std::min(359, x * 360 / w), 255, 255));
        p.drawLine(x, 0, x, h - 1);
    }
    return pm;
}

void Label(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // On Unix, Qt sets the locale from the environment when the application object is built, so
    // this has to follow it; the C library then reads and writes numbers with a point.
    std::setlocale(LC_NUMERIC, "C");
    std::string demo, grab, welcome;
    // Each option takes the next argument, so the loop stops one before the end and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--demo")
            demo = argv[++i];
        else if (a == "--grab")
            grab = argv[++i];
        else if (a == "--welcome")
            welcome = argv[++i];
    }
    CTessoraApp app;
    // The colorants loaded here supply the canisters' colours and codes and the rows of the list
    // below.
    if (!demo.empty()) {
        app.SetWorkDir(demo + "/");
        app.LoadFolders();
        app.LoadLanguage();
        app.LoadTexts();
        app.LoadColorants();
    }

    QWidget win;
    win.setWindowTitle("Widget gallery");
    win.resize(640, 480);
    win.setAutoFillBackground(true);
    QPalette pal = win.palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    win.setPalette(pal);
    QFont bold = win.font();
    bold.setBold(true);
    bold.setPointSize(10);

    // Picture buttons: push up and held, toggle off and on, plain, disabled.
    Label(&win, "CPicButton", 10, 6);
    struct B {
        const char* text;
        int mode, check;
        bool down, enabled;
    } buttons[] = {{"Push", 1, 0, false, true},    {"Held", 1, 0, true, true},   {"Toggle", 2, 0, false, true},
                   {"Checked", 2, 1, false, true}, {"Plain", 0, 0, false, true}, {"Disabled", 1, 0, false, false}};
    int x = 10;
    for (const B& b : buttons) {
        auto* pb = new CPicButton(&win);
        pb->setGeometry(x, 26, 96, 44);
        pb->SetButtonMode(b.mode);
        pb->SetCheck(b.check);
        pb->setDown(b.down);
        pb->setEnabled(b.enabled);
        pb->SetFont(&bold);
        pb->SetStyle(CPicButton::StyleVCenter);
        pb->SetWindowText(b.text);
        // The buttons are 96 wide and 8 apart: the sixth starts at 530 and ends at 626, inside the
        // window's 640.
        x += 104;
    }

    // Canisters of the demo colorants: full, half, low, a stored level
    // above, a checked one and an empty slot.
    Label(&win, "CCanButton", 10, 80);
    struct C {
        int colorant;
        double capacity, level, stored;
        int check;
        bool show;
    } cans[] = {{0, 2000, 1900, 0, 0, true},   {1, 2000, 1000, 0, 0, true}, {2, 1500, 300, 0, 0, true},
                {3, 2000, 700, 1500, 0, true}, {4, 1000, 600, 0, 1, true},  {0, 0, 0, 0, 0, false}};
    x = 10;
    for (const C& c : cans) {
        auto* cb = new CCanButton(&win);
        cb->setGeometry(x, 100, 70, 170);
        cb->SetButtonMode(2);
        cb->SetCheck(c.check);
        cb->SetDrawRect(QRect(6, 132, 58, 32));
        cb->SetStyle(CPicButton::StyleVCenter);
        cb->SetFont(&bold);
        // All six share one scale, 2000, the largest capacity in the table; the third holds 300 of
        // its 1500.
        cb->m_dScale = 2000;
        cb->m_dCapacity = c.capacity;
        cb->m_dLevel = c.level;
        cb->m_dStoredLevel = c.stored;
        cb->m_bShowCanister = c.show;
        // The empty slot asks for no colorant and keeps its default fill and text; a shown
        // canister without a colorant gets the blue below and its number counted from 1.
        CColorantRec* col = c.show ? app.GetColorant(c.colorant) : nullptr;
        if (col) {
            cb->m_pColorant = col;
            cb->m_crFill = col->m_crColor;
            cb->SetWindowText(col->m_strCode);
        } else if (c.show) {
            cb->m_crFill = RGB(40, 90, 200);
            cb->SetWindowText(std::to_string(c.colorant + 1));
        }
        x += 78;
    }

    // The hue bar with 60 degrees outlined around 120.
    Label(&win, "CHueButton", 480, 80);
    auto* hue = new CHueButton(&win);
    hue->setGeometry(480, 100, 150, 28);
    hue->SetButtonMode(0);
    // The picture has the button's own size; in it hue 120 lies at x = 50, and 90 to 150 degrees
    // run from about 37 to 62.
    hue->SetBitmap(HueSpectrum(150, 28));
    hue->m_dHue = 120;
    hue->m_dHalfWidth = 30;

    // The colour list with a swatch column and a selected row.
    Label(&win, "CColorListCtrl", 10, 280);
    auto* list = new CColorListCtrl(&win);
    list->setGeometry(10, 300, 620, 170);
    list->InsertColumn(0, "Code", LVCFMT_LEFT, 160);
    list->InsertColumn(1, "Name", LVCFMT_LEFT, 240);
    list->InsertColumn(2, "Colour", LVCFMT_CENTER, 200);
    list->SetColorColumn(2);
    // At most 8 rows, fewer when fewer colorants are loaded; the third is selected, or the last if
    // there are only one or two.
    int rows = std::min(app.GetColorantCount(), 8);
    for (int i = 0; i < rows; ++i) {
        CColorantRec* col = app.GetColorant(i);
        int r = list->InsertItem(i, col->m_strCode);
        list->SetItemText(r, 1, col->m_strName);
        LabValue lab{col->m_dLab[0], col->m_dLab[1], col->m_dLab[2]};
        list->SetItemLab(r, &lab);
    }
    list->SelectItem(std::min(2, rows - 1));
    win.show();

    // The dialogs are on the stack with win as their parent; declared after it, they are destroyed
    // first and leave its children, so win does not delete them.
    CPurgeDlg purge(&win);
    purge.InitDialog();
    CWelcomeDlg welcomeDlg(&win);
    bool hasWelcome = !welcome.empty() && welcomeDlg.Load(welcome);

    if (!grab.empty()) {
        // Showing a window leaves layout and paint work to the event loop; running the events
        // first lets it settle before the grab.
        QApplication::processEvents();
        bool ok = win.grab().save(QString::fromStdString(grab + "/widgets.png"));
        purge.show();
        QApplication::processEvents();
        // The save stands before && ok, so it runs even after an earlier one failed, and one
        // failure makes the exit code 1.
        ok = purge.grab().save(QString::fromStdString(grab + "/purge.png")) && ok;
        if (hasWelcome) {
            welcomeDlg.show();
            QApplication::processEvents();
            ok = welcomeDlg.grab().save(QString::fromStdString(grab + "/welcome.png")) && ok;
        }
        return ok ? 0 : 1;
    }
    purge.show();
    if (hasWelcome)
        welcomeDlg.show();
    return qapp.exec();
}
