// The configuration hub: machines, instrument, options, and saving the
// configuration to a disk.
#pragma once

#include "tessadmin/KitForm.h"

class QLabel;
class QPushButton;

class frmConfig : public KitForm {
public:
    frmConfig();
    void FormLoad() override;

    QLabel* picTessAdmin;
    QPushButton* cmdDispenser;
    QPushButton* cmdSpectro;
    QPushButton* cmdOptions;
    QPushButton* cmdSave;
    QPushButton* cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;
};
