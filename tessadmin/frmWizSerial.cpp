/*
 * Edits the six serial settings of one device. If WizardSpectro is set, the instrument it points
 * to is read and written, otherwise WizardMachine is. The constructor fills the lists and calls
 * ShowSerialSettings, which selects the stored values; cmdOk_Click reads the selections back, and
 * only then does the device change. Both methods pass the values through arrays of six in the
 * order port, baud, bits, parity, stop, protocol, which must stay in step with the boxes.
 */
#include "tessadmin/frmWizSerial.h"

#include "tessadmin/Wizard.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace modMain;

namespace {

// Each item carries the text it stores.
void Add(QComboBox* combo, const QString& text, const QString& stored)
{
    combo->addItem(text, stored);
}

// Selects the item storing `value`; a value in no list is added as an item
// of its own, so OK keeps it.
void Select(QComboBox* combo, const std::string& value, bool emptySelectsFirst)
{
    const QString v = plat::ToQ(value);
    // An empty value normally clears the selection. With emptySelectsFirst it goes through the
    // search instead and finds the entry whose stored text is empty.
    if (v.isEmpty() && !emptySelectsFirst) {
        combo->setCurrentIndex(-1);
        return;
    }
    // Compares the stored text, not the displayed one, and ignores case, so "com3" selects COM3.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toString().compare(v, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    // An empty value that no entry stores must not be added as a blank item.
    if (v.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    combo->addItem(v, v);
    combo->setCurrentIndex(combo->count() - 1);
}

// No selection becomes kUnset, so a box left blank is stored as unset and not as empty text.
std::string Stored(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? kUnset : plat::FromQ(combo->currentData().toString());
}

} // namespace

frmWizSerial::frmWizSerial(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmWizSerial");
    setWindowTitle(QText(43));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The tuples hold the addresses of the member pointers, so the loop can create each label and
    // box and assign the members themselves. The number is that of the label's text.
    for (auto [label, combo, text, name] :
         {std::tuple{&lblPort, &cboPort, 44, "Port"}, std::tuple{&lblBaud, &cboBaud, 45, "Baud"},
          std::tuple{&lblBits, &cboBits, 46, "Bits"}, std::tuple{&lblParity, &cboParity, 47, "Parity"},
          std::tuple{&lblStop, &cboStop, 48, "Stop"}, std::tuple{&lblProtocol, &cboProtocol, 49, "Protocol"}}) {
        *label = new QLabel(QText(text), this);
        (*label)->setObjectName(QString("lbl") + name);
        *combo = new QComboBox(this);
        (*combo)->setObjectName(QString("cbo") + name);
        (*combo)->setEditable(false);
        grid->addWidget(*label, row, 0);
        grid->addWidget(*combo, row++, 1);
    }
    for (int i = 1; i <= 16; ++i)
        Add(cboPort, "COM" + QString::number(i), "COM" + QString::number(i));
    for (const char* b : {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400",
                          "460800", "921600"})
        Add(cboBaud, b, b);
    for (const char* b : {"4", "5", "6", "7", "8"})
        Add(cboBits, b, b);
    // Parity is stored as "0" to "4", with the names taken from texts 70 to 74.
    for (int p = 0; p < 5; ++p)
        Add(cboParity, QText(70 + p), QString::number(p));
    // The stored code is not the number displayed: 1 stop bit is stored as "0", 1.5 as "1" and 2
    // as "2". A stored "1" therefore shows as 1.5.
    Add(cboStop, "1", "0");
    Add(cboStop, "1.5", "1");
    Add(cboStop, "2", "2");
    for (const CodeEntry& e : Protocols)
        Add(cboProtocol, plat::ToQ(e.Descr), plat::ToQ(e.Code));
    auto* buttons = new QHBoxLayout;
    cmdOk = new QPushButton(QText(69), this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QText(54), this);
    cmdCancel->setObjectName("cmdCancel");
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(cmdOk, &QPushButton::clicked, this, &frmWizSerial::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        wizard::WizardResult = 0;
        reject();
    });
    ShowSerialSettings();
}

void frmWizSerial::ShowSerialSettings()
{
    using namespace wizard;
    std::string values[6];
    if (WizardSpectro) {
        const TessoraSpectro& s = *WizardSpectro;
        const std::string v[6] = {s.Port, s.Baud, s.Bits, s.Parity, s.StopBit, s.Protocol};
        // An instrument has no type to supply defaults, so its unset values become empty and,
        // except for the protocol, leave their boxes without a selection.
        for (int i = 0; i < 6; ++i)
            values[i] = v[i] == kUnset ? std::string() : v[i];
    } else {
        const TessoraMachine& m = WizardMachine;
        // Stays default-constructed when WizardDispType is outside the list; the defaults below
        // are then those of an empty type.
        TessoraDispenser type;
        if (WizardDispType >= 1 && size_t(WizardDispType) <= Dispensers.size())
            type = Dispensers[size_t(WizardDispType - 1)];
        const std::string v[6] = {m.Port, m.Baud, m.Bits, m.Parity, m.StopBit, m.Protocol};
        const std::string d[6] = {type.GetCommDefaultPort(), type.GetCommDefaultBaud(),
                                  type.GetCommDefaultBits(), type.GetCommDefaultParity(),
                                  type.GetCommDefaultStop(), type.GetCommDefaultProtocol()};
        // Only an unset value gives way to the type's default; an empty one stays empty. OK then
        // stores the default shown as the machine's own setting.
        for (int i = 0; i < 6; ++i)
            values[i] = v[i] == kUnset ? d[i] : v[i];
    }
    Select(cboPort, values[0], false);
    Select(cboBaud, values[1], false);
    Select(cboBits, values[2], false);
    Select(cboParity, values[3], false);
    Select(cboStop, values[4], false);
    Select(cboProtocol, values[5], true); // empty is the first entry: none
}

void frmWizSerial::cmdOk_Click()
{
    using namespace wizard;
    const std::string v[6] = {Stored(cboPort),   Stored(cboBaud), Stored(cboBits),
                              Stored(cboParity), Stored(cboStop), Stored(cboProtocol)};
    if (WizardSpectro) {
        TessoraSpectro& s = *WizardSpectro;
        s.Port = v[0], s.Baud = v[1], s.Bits = v[2], s.Parity = v[3], s.StopBit = v[4], s.Protocol = v[5];
    } else {
        TessoraMachine& m = WizardMachine;
        m.Port = v[0], m.Baud = v[1], m.Bits = v[2], m.Parity = v[3], m.StopBit = v[4], m.Protocol = v[5];
    }
    accept();
}
