// The program options page: the main program's language, configuration
// password, colour-matching mode, label printing and dispenser start.
// The password is never shown: the box starts empty, an empty box keeps the
// stored password, and chkNoPwd removes it. What is stored is the hash of
// the password in capitals, as the main program compares it.
#pragma once

#include "tessadmin/KitForm.h"

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmConfigOpt : public KitForm {
public:
    frmConfigOpt();
    void FormLoad() override;

    // The delay box as the whole number of seconds written, or nullopt
    // (beep, focus kept) for an empty, negative or non-numeric text.
    std::optional<int> ValidateDelay();
    // Writes the six keys in order; the first failed write is said and Save
    // stays enabled.
    bool Save();

    QLabel* picTessAdmin;
    QLabel *lblLang, *lblPwd, *lblCM, *lblLabelPrint;
    QComboBox *cboLang, *cboCM, *cboLabelPrint;
    QLineEdit* txtPwd;
    QCheckBox* chkNoPwd;
    QGroupBox* fraDispInit;
    QRadioButton* optDispInit[3];
    QLineEdit* txtDispInitDelay;
    QPushButton *cmdSave, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Changed();
    bool m_loading = false;
};

// The start option a stored DelayDispenserInit selects: 0 the main
// program's default, 1 a delay (the value as read goes into the box), 2
// never at start-up.
int DelayOption(const std::string& stored);
// A typed delay as whole seconds (a fraction rounds half to even, a point
// or a comma); nullopt for no number, a negative one or one past 32 bits.
std::optional<int> DelaySeconds(const std::string& typed);
