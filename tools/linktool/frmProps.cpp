/*
 * Shows the control's current port settings as list selections and, on OK, turns the selections
 * back into values for the control. Select maps values to list positions without touching any
 * widget, and the constructor fills the lists before applying those positions. cmdOK_Click goes
 * the other way: port number first, then line settings, handshaking and the Enter sequence, and
 * storage last. The control decides which combinations are valid, so the lists may offer values it
 * refuses.
 */
#include "tools/linktool/frmProps.h"

#include "tools/linktool/frmMain.h"

#include "platform/prompt.h"
#include "platform/usersettings.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Positions count: Selection's defaults are indexes into these lists, so baud 6 is "9600", parity
// 2 is "None" and data bits 4 is "8". Inserting an entry ahead of one of them shifts that default.
const char* kBauds[] = {"110",   "300",   "600",   "1200",  "2400",  "4800",   "9600",   "14400",
                        "19200", "28800", "38400", "56000", "57600", "115200", "128000", "256000"};
const char* kParities[] = {"Even", "Odd", "None", "Mark", "Space"};
const char* kDataBits[] = {"4", "5", "6", "7", "8"};
const char* kStopBits[] = {"1", "1.5", "2"};
const char* kHandshakes[] = {"Nessuno", "Xon/Xoff", "RTS/CTS", "Entrambi"};
const char* kEnters[] = {"CR - [\\n] - Char(13)", "CR+LF - [\\n\\r] - Char(13)+Char(10)"};

// Twips at 96 dots per inch.
int Px(int twips)
{
    // The division drops the remainder: the dialog's height of 3050 twips becomes 203 pixels.
    return twips / 15;
}

// Compares exact text; -1 tells the caller to keep its default.
template <size_t N> int IndexOf(const char* const (&items)[N], const std::string& value)
{
    for (size_t i = 0; i < N; ++i)
        if (value == items[i])
            return int(i);
    return -1;
}

// Cuts the first field off and leaves the remainder for the next call: "N,8,1" gives "N" and
// leaves "8,1". Without a comma it gives everything and leaves an empty text.
std::string NextPart(std::string& rest)
{
    size_t comma = rest.find(',');
    std::string part = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    return part;
}

std::string Trimmed(const QString& s)
{
    return s.trimmed().toStdString();
}

} // namespace

// Starts from Selection's defaults and replaces each one only when its value is found, so a
// damaged field does not disturb the others. "1800,N,8,1" keeps the default 9600 baud but still
// selects None, 8 and 1.
frmProps::Selection frmProps::Select(const std::string& settings, int port, int handshaking, const std::string& enter)
{
    Selection s;
    // Ports 1 to 16 map to positions 0 to 15; a port outside the list, such as 17, selects COM1.
    s.port = port >= 1 && port <= 16 ? port - 1 : 0;
    std::string rest = settings;
    size_t comma = rest.find(',');
    if (comma != std::string::npos) {
        int i = IndexOf(kBauds, rest.substr(0, comma));
        if (i >= 0)
            s.baud = i;
        rest = rest.substr(comma + 1);
    } else {
        // Text without a comma is not taken as a baud rate, and clearing it leaves the later
        // fields at their defaults too.
        rest.clear();
    }
    std::string parity = NextPart(rest);
    // An empty text is a prefix of any name and would select "Even", hence the test. The letters
    // may be in either case: "e" finds "Even".
    if (!parity.empty())
        for (int i = 0; i < 5; ++i)
            if (QString(kParities[i]).startsWith(QString::fromStdString(parity), Qt::CaseInsensitive)) {
                s.parity = i;
                break;
            }
    int bits = IndexOf(kDataBits, NextPart(rest));
    if (bits >= 0)
        s.dataBits = bits;
    if (!rest.empty()) {
        int stop = IndexOf(kStopBits, rest);
        if (stop >= 0)
            s.stopBits = stop;
    }
    s.handshake = handshaking >= 0 && handshaking <= 3 ? handshaking : 0;
    s.enter = enter == "\r\n" ? 1 : 0;
    return s;
}

frmProps::frmProps(frmMain& terminal, QWidget* parent) : QDialog(parent), m_terminal(terminal)
{
    setObjectName("frmProps");
    setWindowTitle(QString::fromUtf8("Proprietà"));
    setFixedSize(Px(5700), Px(3050));
    // Coordinates are in twips. A label to the left of its list fills the gap up to it (1650 - 150
    // = 1500 for the Enter sequence); one to the right gets 1300.
    auto list = [this](const char* name, const QString& label, int x, int y, int width, int labelX) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setGeometry(Px(x), Px(y), Px(width), Px(315));
        auto* l = new QLabel(label, this);
        l->setGeometry(Px(labelX), Px(y), Px(labelX < x ? x - labelX : 1300), Px(315));
        return c;
    };
    cboPort = list("cboPort", "Porta", 150, 150, 1200, 1425);
    cboBaud = list("cboBaud", "Baud", 150, 600, 1200, 1425);
    cboParity = list("cboParity", QString::fromUtf8("Parità"), 150, 1050, 1200, 1425);
    cboDataBits = list("cboDataBits", "Bits dati", 3150, 150, 1200, 4425);
    cboStopBits = list("cboStopBits", "Bits stop", 3150, 600, 1200, 4425);
    cboHandshake = list("cboHandshake", "Controllo", 3150, 1050, 1200, 4425);
    cboEnterSequence = list("cboEnterSequence", "Sequenza Invio", 1650, 1800, 2850, 150);
    for (int y : {500, 950, 1500, 2300}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(Px(150), Px(y), Px(5400), 2);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdOK");
    ok->setGeometry(Px(150), Px(2475), Px(1200), Px(375));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");
    cancel->setGeometry(Px(3150), Px(2475), Px(1200), Px(375));
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    for (int i = 1; i <= 16; ++i)
        cboPort->addItem(QString("COM%1").arg(i));
    for (const char* b : kBauds)
        cboBaud->addItem(b);
    for (const char* p : kParities)
        cboParity->addItem(p);
    for (const char* d : kDataBits)
        cboDataBits->addItem(d);
    for (const char* s : kStopBits)
        cboStopBits->addItem(s);
    for (const char* h : kHandshakes)
        cboHandshake->addItem(h);
    for (const char* e : kEnters)
        cboEnterSequence->addItem(e);

    CommControl& comm = m_terminal.comControl();
    // The values come from the live control and not from storage. The lists must be filled by now,
    // since an index into an empty list selects nothing.
    Selection s = Select(comm.Settings(), comm.CommPort(), comm.Handshaking(), m_terminal.EnterSequence);
    cboPort->setCurrentIndex(s.port);
    cboBaud->setCurrentIndex(s.baud);
    cboParity->setCurrentIndex(s.parity);
    cboDataBits->setCurrentIndex(s.dataBits);
    cboStopBits->setCurrentIndex(s.stopBits);
    cboHandshake->setCurrentIndex(s.handshake);
    cboEnterSequence->setCurrentIndex(s.enter);
}

// A refusal returns before anything is stored and before accept(), so the dialog stays open for
// another choice.
void frmProps::cmdOK_Click()
{
    CommControl& comm = m_terminal.comControl();
    auto refused = [this, &comm] {
        plat::MessageBox(comm.ErrorDescription(), frmMain::kTitle, MB_OK | MB_ICONSTOP, this);
    };
    int port = cboPort->currentIndex() + 1;
    if (port != comm.CommPort()) {
        bool wasOpen = comm.PortOpen();
        // An open port is closed for the change of number and opened again afterwards.
        if (wasOpen)
            comm.SetPortOpen(false);
        bool set = comm.SetCommPort(port);
        if (!set) {
            refused();
        }
        // Reopens even after a refused number, which brings back the previous port. If reopening
        // fails, the connection is gone, so the main window's menus must be refreshed before
        // returning.
        if (wasOpen && !comm.SetPortOpen(true)) {
            refused();
            m_terminal.UpdatePortMenus();
            return;
        }
        if (!set)
            return;
    }
    // The control takes the parity as one letter, so "19200", "Mark", "7" and "1" become
    // "19200,M,7,1".
    std::string settings = Trimmed(cboBaud->currentText()) + "," + Trimmed(cboParity->currentText()).substr(0, 1) +
                           "," + Trimmed(cboDataBits->currentText()) + "," + Trimmed(cboStopBits->currentText());
    if (!comm.SetSettings(settings)) {
        refused();
        return;
    }
    if (!comm.SetHandshaking(cboHandshake->currentIndex())) {
        refused();
        return;
    }
    m_terminal.EnterSequence = cboEnterSequence->currentIndex() == 1 ? "\r\n" : "\r";
    const char* app = frmMain::kTitle;
    // Stores what the control now reports, so the next start reads values it has already accepted.
    plat::SaveSetting(app, frmMain::kSection, "Settings", comm.Settings());
    plat::SaveSetting(app, frmMain::kSection, "CommPort", std::to_string(comm.CommPort()));
    plat::SaveSetting(app, frmMain::kSection, "Handshaking", std::to_string(comm.Handshaking()));
    plat::SaveSetting(app, frmMain::kSection, "EnterSequence", m_terminal.EnterSequence);
    accept();
}
