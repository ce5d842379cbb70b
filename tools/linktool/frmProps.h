// The terminal's port settings dialog: port, line settings, flow control
// and what Enter sends; OK applies them to the control and stores them for
// the next start.
#pragma once

#include <QDialog>

#include <string>

class frmMain;
class QComboBox;

class frmProps : public QDialog {
public:
    // The items selected for the control's values, by position in each list.
    struct Selection {
        int port = 0, baud = 6, parity = 2, dataBits = 4, stopBits = 0, handshake = 0, enter = 0;
        bool operator==(const Selection&) const = default;
    };
    static Selection Select(const std::string& settings, int port, int handshaking, const std::string& enter);

    frmProps(frmMain& terminal, QWidget* parent = nullptr);

    // Applies, saves and closes; on a refusal of the control the dialog
    // stays open with the error shown.
    void cmdOK_Click();

    QComboBox* cboPort = nullptr;
    QComboBox* cboBaud = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboDataBits = nullptr;
    QComboBox* cboStopBits = nullptr;
    QComboBox* cboHandshake = nullptr;
    QComboBox* cboEnterSequence = nullptr;

private:
    frmMain& m_terminal;
};
