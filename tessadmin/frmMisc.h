// The main program's settings page: fourteen sub-pages chosen from a list
// (formula units, default can, instrument, archives, screen saver, program
// folders, the outside matching program, quality limits and six outside
// dispenser programs). Every field is one key of the main program's key
// table; LoadMiscSettings and SaveMiscSettings read and write them all.
#pragma once

#include "tessadmin/KitForm.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmMisc : public KitForm {
public:
    static constexpr int kPages = 14;

    frmMisc();
    void FormLoad() override;

    void LoadMiscSettings();
    // Checks the numeric fields (text 68 and the field shown at the first
    // that fails, nothing written), then writes every key in table order.
    // A failed write is said (text 260), the page stays changed: false.
    bool SaveMiscSettings();
    void UpdateWeightControls();
    void ShowPage(int index);

    QListWidget* lstMisc;
    QGroupBox* fraMisc[kPages];
    QPushButton *cmdSave, *cmdGoBack;

    QCheckBox* chkFormulaWeight;
    QLabel *lblFormulaUnit, *lblFormulaFraction, *lblFormulaPrecision;
    QComboBox *cboFormulaUnit, *cboFormulaFraction, *cboFormulaPrecision;
    QLineEdit *txtTinStandard, *txtTinUM, *txtSpectroMaxRead, *txtArchivePath, *txtScreenSaverDelay;
    QLineEdit* txtProgramsPath[3];
    QLineEdit* txtVellorName;
    QLineEdit* txtQualityLimit[7];
    QLineEdit *txtGeCoTcpPath, *txtGeCoTcpExe, *txtGeCoTcpName, *txtGeCoTcpFormula, *txtGeCoTcpLog;
    QLineEdit *txtNitPath, *txtNitDll;
    QCheckBox *chkNitLog, *chkNitPrivileges, *chkNitWeight;
    QLineEdit *txtArchimedeInstallPath, *txtArchimedeExe, *txtArchimedeDriverName;
    QLineEdit *txtLenteqPath, *txtLenteqModule, *txtLenteqName;
    QLineEdit *txtTecmecPath, *txtTecmecModule, *txtTecmecName;
    QComboBox* cboTecmecMethod;
    QLineEdit *txtGeCoDosaPath, *txtGeCoDosaExe;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLineEdit* AddText(int page, const char* name, int labelText, QLabel** label = nullptr);
    QCheckBox* AddCheck(int page, const char* name, int text);
    // `startIn`: the text box whose folder the file dialog opens in (the
    // kit's folder when it is blank).
    void AddBrowse(int page, const char* name, QLineEdit* target, bool folder, QLabel* title = nullptr,
                   int filterText = 0, const char* pattern = nullptr, bool nameOnly = false,
                   QLineEdit* startIn = nullptr);
    void Changed();
    bool m_loading = false;
    std::string m_dispenseMode; // as read, kept when no method is chosen
    std::vector<std::pair<QLabel*, int>> m_labelTexts;
    std::vector<std::pair<QLineEdit*, QHBoxLayout*>> m_rows; // each text box's row, for its browse button
};

// A typed number as the page accepts it: empty, or a number with a point
// or (in the user's form) a comma, signs and exponents.
bool IsNumericText(const std::string& text);
// UnitN as the unit field shows it: two decimals with a point; empty when
// the key is missing.
std::string UnitSizeText(const std::string& stored);
