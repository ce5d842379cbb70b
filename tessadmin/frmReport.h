// The installation report after a configuration was loaded from a disk:
// machines by colorant group, instrument, language, whether a password is
// set (only a mask, never the password) and the colour-matching mode.
#pragma once

#include "tessadmin/KitForm.h"

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report of the work folder's settings and the machine table, lines
// ending in CR LF.
std::string BuildInstallationReport();

class frmReport : public KitForm {
public:
    frmReport();
    void FormLoad() override;

    QLabel* picTessAdmin;
    QLabel* lblReport;
    QPlainTextEdit* txtReport;
    QPushButton *cmdConfig, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;
};
