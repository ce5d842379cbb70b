// Wizard page 3: description, canisters and how the machine measures.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmWizConfigDisp : public QDialog {
public:
    explicit frmWizConfigDisp(QWidget* parent = nullptr);
    void UpdateUnitControls();
    bool StoreMachineSettings();
    int Mode() const;

    QLineEdit *txtDescr, *txtCan, *txtRoundings[2];
    QGroupBox* fraUM;
    QRadioButton* optUM[4];
    QComboBox *cboUnit, *cboFraction, *cboPrecision;
    QLabel *lblDescription, *lblDescr, *lblCan, *lblUnit, *lblFraction, *lblPrecision, *lblRoundings;
    QPushButton *cmdBack, *cmdNext, *cmdCancel, *cmdSerial;

private:
    // Fixed at construction, so the page must be created anew after the type changes.
    bool m_bSameType = false;
    // Mode the page opened with; -1 matches no value that Mode returns.
    int m_nLoadedMode = -1;
    // Unit and fraction from the main settings file, used where the machine's own do not apply or
    // are unset.
    std::string m_strUnitN, m_strUnitD;
};
