// The installation window: to the configuration hub, or a configuration
// loaded from a disk.
#pragma once

#include "tessadmin/KitForm.h"

class QLabel;
class QPushButton;

class frmInstall : public KitForm {
public:
    frmInstall();
    void FormLoad() override;

    QLabel* picTessAdmin;
    QPushButton* cmdConfig;
    QPushButton* cmdLoad;
    QPushButton* cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;
};
