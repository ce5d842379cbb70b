// The maintenance menu: the product list, the colorant list and the main
// program's settings page, opened by class name. Each list page reads its
// data file again as it opens, so every visit starts from the file.
#pragma once

#include "tessadmin/KitForm.h"

class QLabel;
class QPushButton;

class frmMaintenance : public KitForm {
public:
    frmMaintenance();
    void FormLoad() override;

    QLabel* picTessAdmin;
    QPushButton *cmdProd, *cmdColors, *cmdMisc, *cmdSpecific, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Open(const char* className);
};
