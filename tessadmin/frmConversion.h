// The conversion page: a partner colour database into new product and
// colorant files, swapped in only when both are complete, with the list of
// rows left out. The run advances its bars per row and honours Stop between
// rows; a stopped run is a failed run.
#pragma once

#include "tessadmin/KitForm.h"

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class frmConversion : public KitForm {
public:
    frmConversion();
    void FormLoad() override;

    void Run();
    void Browse();
    void SaveErrors();
    void Stop();
    void EnableControls(bool enabled);
    void AddError(const std::string& text);

    bool Running = false;
    // The database password setting: the kit folder's TessAdmin.ini
    // [Conversion] Password. Never shown or written anywhere.
    static std::string DatabasePassword();

    QLabel *lblFilePath, *lblProd, *lblFormula, *lblErrors, *picConversion;
    QLineEdit* txtFilePath;
    QPushButton *cmdBrowse, *cmdRun, *cmdGoBack, *cmdCancel, *cmdSave;
    QProgressBar *prgProd, *prgFormula;
    QPlainTextEdit* txtErrors;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::string m_errors;
};
