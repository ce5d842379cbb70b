// The maintenance menu: the product list, the colorant list and the main
// program's settings page. Before a list page opens, its data file is read
// again into the kit's list, so every visit starts from the file.
#pragma once

#include "tessadmin/KitForm.h"

#include <functional>
#include <string>

class QLabel;
class QPushButton;

class frmMaintenance : public KitForm {
public:
    frmMaintenance();
    void FormLoad() override;

    QLabel* picTessAdmin;
    QPushButton *cmdProd, *cmdColors, *cmdMisc, *cmdSpecific, *cmdGoBack;

    // Reads a list page's data file into the kit's list before the page
    // of that class opens (the list pages register theirs).
    static void RegisterListLoader(const std::string& className, std::function<void()> loader);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Open(const char* className);
};
