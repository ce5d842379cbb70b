// The serial settings of one device: the wizard's machine, or the
// instrument the instrument page set.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class frmWizSerial : public QDialog {
public:
    explicit frmWizSerial(QWidget* parent = nullptr);
    void ShowSerialSettings();
    void cmdOk_Click();

    QComboBox *cboPort, *cboBaud, *cboBits, *cboParity, *cboStop, *cboProtocol;
    QLabel *lblPort, *lblBaud, *lblBits, *lblParity, *lblStop, *lblProtocol;
    QPushButton *cmdOk, *cmdCancel;
};
