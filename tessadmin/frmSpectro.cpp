/*
 * Lists the known instrument kinds by name, shows the serial settings of the selected one and
 * stores the user's choice. FormLoad fills m_records in the order of Spectros, and each row
 * carries a position counted from 1 that leads into both, so sorting the rows does not break the
 * link. Choosing a row or accepting the serial dialog marks the page changed; Save writes the
 * selected record and clears the mark. closeEvent hands that mark and Save to the shared closing
 * routine, which answers whether the page may go.
 */
#include "tessadmin/frmSpectro.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/Wizard.h"
#include "tessadmin/frmWizSerial.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

KIT_REGISTER_FORM(frmSpectro);

using namespace modMain;

// The code's place in the list is added to 70, so "0" gives Text(70) and "2" gives Text(72).
std::string ParityText(const std::string& code)
{
    static const char* const codes[] = {"0", "1", "2", "3", "4"};
    for (int i = 0; i < 5; ++i)
        if (code == codes[i])
            return Text(70 + i);
    return {};
}

// The stored code is not the number of stop bits: "1" stands for 1.5, and "0" for one bit.
std::string StopText(const std::string& code)
{
    if (code == "0")
        return "1";
    if (code == "1")
        return "1.5";
    if (code == "2")
        return "2";
    return {};
}

frmSpectro::frmSpectro() : KitForm("frmSpectro")
{
    // Not smaller than the original's 6000 by 4500 twips, whatever the
    // window it takes the place of.
    setMinimumSize(600, 400);
    auto* row = KitPageRow(this, picTessAdmin);
    auto* middle = new QVBoxLayout;
    row->addLayout(middle, 1);
    lstSpectro = new QListWidget(this);
    lstSpectro->setObjectName("lstSpectro");
    lstSpectro->setMinimumWidth(250); // the longest name whole
    middle->addWidget(lstSpectro, 1);
    auto* grid = new QGridLayout;
    middle->addLayout(grid);
    int r = 0;
    // The tuples hold the addresses of the label members, so each pass creates a caption and a
    // data label and stores them in the form's own pointers.
    for (auto [label, data, name] :
         {std::tuple{&lblPort, &lblPortData, "Port"}, std::tuple{&lblBaud, &lblBaudData, "Baud"},
          std::tuple{&lblBits, &lblBitsData, "Bits"}, std::tuple{&lblParity, &lblParityData, "Parity"},
          std::tuple{&lblStop, &lblStopData, "Stop"}, std::tuple{&lblProtocol, &lblProtocolData, "Protocol"}}) {
        *label = new QLabel(this);
        (*label)->setObjectName(QString("lbl") + name);
        *data = new QLabel(this);
        (*data)->setObjectName(QString("lbl") + name + "Data");
        (*data)->setFrameShape(QFrame::StyledPanel);
        // Two fields share a row pair, caption above value. For r = 3 (Parity), r / 2 * 2 is 2 and
        // r % 2 is 1: the caption goes to row 2 and the value to row 3, both in column 1.
        grid->addWidget(*label, r / 2 * 2, r % 2);
        grid->addWidget(*data, r / 2 * 2 + 1, r % 2);
        ++r;
    }
    auto* right = new QVBoxLayout;
    row->addLayout(right);
    picSpectro = new QLabel(this);
    picSpectro->setObjectName("picSpectro");
    picSpectro->setMinimumSize(64, 64);
    right->addWidget(picSpectro, 0, Qt::AlignHCenter);
    for (auto [button, name] :
         {std::pair{&cmdSerial, "cmdSerial"}, std::pair{&cmdSave, "cmdSave"}, std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(name);
        (*button)->setMinimumHeight(34);
        // The stretch goes in just before the last button and pushes it to the bottom, away from
        // the other two.
        if (*button == cmdGoBack)
            right->addStretch();
        right->addWidget(*button);
    }
    // Serves two signals: itemClicked also fires on the row that is already current, while
    // currentRowChanged catches moves by keyboard. A click on the current row thus marks the page
    // changed and enables saving. When both fire for one click, the second run only repeats the
    // first.
    const auto clicked = [this] {
        if (m_loading)
            return;
        SetChanged(true);
        ShowSelected();
    };
    connect(lstSpectro, &QListWidget::itemClicked, this, clicked);
    connect(lstSpectro, &QListWidget::currentRowChanged, this, clicked);
    connect(cmdSerial, &QPushButton::clicked, this, &frmSpectro::cmdSerial_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmSpectro::Save);
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        // close() returns false when closeEvent ignored the event; the page then stays open and
        // the flag is put back.
        if (!close())
            bAskExit = true;
    });
}

void frmSpectro::FormLoad()
{
    // Selecting a row below emits currentRowChanged; the flag keeps that from marking a freshly
    // opened page as changed.
    m_loading = true;
    setWindowTitle("TESSADMIN - " + QText(3) + " - " + QText(24));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("SPECTRO.BMP")));
    lblPort->setText(QText(44));
    lblBaud->setText(QText(45));
    lblBits->setText(QText(46));
    lblParity->setText(QText(47));
    lblStop->setText(QText(48));
    lblProtocol->setText(QText(49));
    cmdSerial->setText(QText(43));
    cmdSave->setText(QText(38));
    cmdGoBack->setText(QText(14));

    TessoraSpectro installed;
    installed.LoadSpectro();
    m_records.assign(Spectros.size(), TessoraSpectro());
    int selected = 0;
    std::vector<std::pair<QString, int>> rows;
    for (size_t i = 0; i < Spectros.size(); ++i) {
        const int position = int(i) + 1;
        rows.emplace_back(plat::ToQ(Spectros[i].Descr), position);
        // The installed kind starts from its stored settings; the others are set up by SetType
        // from their code alone.
        if (installed.cod == Spectros[i].cod) {
            selected = position;
            m_records[i].Copy(installed);
        } else {
            m_records[i].SetType(Spectros[i].cod);
        }
    }
    // The list sorts by name without regard to case; each row carries its
    // kind, through which the page finds it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto& [text, position] : rows) {
        auto* item = new QListWidgetItem(text, lstSpectro);
        item->setData(Qt::UserRole, position);
        if (position == selected)
            lstSpectro->setCurrentItem(item);
    }
    // If no kind has the installed code, selected is still 0, which no row carries, so the first
    // row in sorted order is taken.
    if (!lstSpectro->currentItem() && lstSpectro->count() > 0)
        lstSpectro->setCurrentRow(0);
    if (lstSpectro->currentItem())
        lstSpectro->scrollToItem(lstSpectro->currentItem(), QAbstractItemView::PositionAtTop);
    SetChanged(false);
    ShowSelected();
    m_loading = false;
    resize(600, 450);
}

// Positions count from 1 so that 0 can mean no selection; callers subtract 1 before indexing.
int frmSpectro::SelectedPosition() const
{
    const QListWidgetItem* item = lstSpectro->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void frmSpectro::SetChanged(bool changed)
{
    m_changed = changed;
    cmdSave->setEnabled(changed);
}

void frmSpectro::ShowSelected()
{
    const int p = SelectedPosition();
    // With no valid selection the labels keep what they showed before.
    if (p < 1 || size_t(p) > m_records.size())
        return;
    const TessoraSpectro& r = m_records[size_t(p - 1)];
    // The position was checked against m_records only. This holds as long as Spectros does not
    // shrink after FormLoad sized the one from the other.
    picSpectro->setPixmap(QPixmap::fromImage(Spectros[size_t(p - 1)].WizardImage));
    // The marker kUnset is shown as an empty field, not as its raw value.
    const auto shown = [](const std::string& v) { return plat::ToQ(v == kUnset ? std::string() : v); };
    lblPortData->setText(shown(r.Port));
    lblBaudData->setText(shown(r.Baud));
    lblBitsData->setText(shown(r.Bits));
    lblParityData->setText(plat::ToQ(ParityText(r.Parity)));
    lblStopData->setText(plat::ToQ(StopText(r.StopBit)));
    QString protocol;
    // Codes are compared without regard to case; a protocol missing from the table leaves the
    // field empty.
    for (const CodeEntry& e : Protocols)
        if (plat::ToQ(e.Code).compare(plat::ToQ(r.Protocol), Qt::CaseInsensitive) == 0) {
            protocol = plat::ToQ(e.Descr);
            break;
        }
    lblProtocolData->setText(protocol);
    cmdSave->setEnabled(m_changed);
    // A kind whose port is kUnset has no serial line to set up.
    cmdSerial->setEnabled(r.Port != kUnset);
}

void frmSpectro::cmdSerial_Click()
{
    const int p = SelectedPosition();
    if (p < 1)
        return;
    TessoraSpectro& r = m_records[size_t(p - 1)];
    // The dialog takes its input from the shared wizard variables, so they are all set before it
    // is shown.
    wizard::WizardResult = 3;
    wizard::WizardDispType = 0;
    wizard::WizardGroup = 0;
    wizard::WizardMachine.SetEmpty();
    // The dialog works on a copy, so a cancelled one leaves the record as it was.
    TessoraSpectro copy;
    copy.Copy(r);
    wizard::WizardSpectro = &copy;
    frmWizSerial dlg(this);
    wizard::ShowPage(&dlg, "frmWizSerial");
    // The pointer leads to a local variable and must not outlive this call.
    wizard::WizardSpectro = nullptr;
    // Both must hold: the result is still the 3 set above, and the dialog was accepted. The new
    // values then sit in the record only, until Save writes them.
    if (wizard::WizardResult == 3 && dlg.result() == QDialog::Accepted) {
        r.Copy(copy);
        SetChanged(true);
        ShowSelected();
    }
}

// Returns true only after a successful write. With no row selected it returns false without a
// message.
bool frmSpectro::Save()
{
    const int p = SelectedPosition();
    if (p < 1)
        return false;
    if (!m_records[size_t(p - 1)].Save()) {
        KitMessage(260, MB_OK | MB_ICONEXCLAMATION, {}, this);
        SetChanged(true);
        return false;
    }
    SetChanged(false);
    return true;
}

void frmSpectro::closeEvent(QCloseEvent* e)
{
    if (KitCloseEditPage(this, m_changed, [this] { return Save(); }))
        e->accept();
    else
        e->ignore();
}
