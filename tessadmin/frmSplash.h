// The start dialog: language and access password.
#pragma once

#include "tessadmin/KitForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSplash : public KitForm {
public:
    frmSplash();
    void FormLoad() override;
    void cmdOk_Click();
    void optLanguage_Click(int index);

    QLabel* picTessAdmin;
    QLabel* lblText;
    // Four language choices, so an index into this array runs from 0 to 3.
    QRadioButton* optLanguage[4];
    QLabel* lblPwd;
    QLineEdit* txtPwd;
    QPushButton* cmdOk;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Starts false in each new dialog and, being private, can be changed only from inside the
    // class.
    bool m_bEntered = false;
};
