// The instrument page: which colour-measuring instrument the main program
// drives, and its serial line. One record per kind keeps its edits while
// the page is open; saving writes the selected one.
#pragma once

#include "tessadmin/KitForm.h"
#include "tessadmin/TessoraSpectro.h"

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class frmSpectro : public KitForm {
public:
    frmSpectro();
    void FormLoad() override;

    // The kind of the selected row (1 to 10), 0 with none.
    int SelectedPosition() const;
    void ShowSelected();
    void cmdSerial_Click();
    // Writes the selected kind; a failed write is said and the page stays
    // changed.
    bool Save();
    bool Changed() const { return m_changed; }

    QLabel* picTessAdmin;
    QListWidget* lstSpectro;
    QLabel* picSpectro;
    QLabel *lblPort, *lblBaud, *lblBits, *lblParity, *lblStop, *lblProtocol;
    QLabel *lblPortData, *lblBaudData, *lblBitsData, *lblParityData, *lblStopData, *lblProtocolData;
    QPushButton *cmdSerial, *cmdSave, *cmdGoBack;

    std::vector<TessoraSpectro> m_records; // [p - 1] is kind p

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void SetChanged(bool changed);
    bool m_changed = false;
    bool m_loading = false;
};

// What the page shows for a stored parity or stop-bit code: "" for a code
// the lists lack.
std::string ParityText(const std::string& code);
std::string StopText(const std::string& code);
