// The kit's main window: the work folder and the four working areas.
#pragma once

#include "tessadmin/KitForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmMenu : public KitForm {
public:
    frmMenu();
    void FormLoad() override;
    bool CheckWorkDir();
    void Open(const char* className);

    QLabel* picTessAdmin;
    QLabel* lblWorkDir;
    QLineEdit* txtWorkDir;
    QPushButton* cmdBrowse;
    QPushButton* cmdInstall;
    QPushButton* cmdMaintenance;
    QPushButton* cmdOptions;
    QPushButton* cmdConvert;
    QPushButton* cmdExit;
    QLabel* lblCopyright;

protected:
    void closeEvent(QCloseEvent* e) override;
};
