// The product editor: one record of the product list on two tabs. It
// writes into the list's record when saved and hands it back to the product
// list page when it closes.
#pragma once

#include "tessadmin/KitForm.h"
#include "tessadmin/RecordEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TessoraProd;

class frmProdProp : public KitForm {
public:
    frmProdProp();
    void FormLoad() override;

    void SetProd(int slot);
    bool SaveProd();
    void FillCatalogueList();
    void UpdateWeightControls();
    TessoraProd* Prod() const;

    int Slot = -1;
    bool ProdSaved = false;
    // Set by the list that opened the editor.
    RecordEditorClosed onClosed;

    QTabWidget* tabProd;
    QLabel *lblCode, *lblCodeVC, *lblProdDesc, *lblGroup, *lblDesc, *lblTrademark, *lblType, *lblUnit, *lblFraction,
        *lblPrecision, *lblConf, *lblUMDesc, *lblColPerc, *lblColOrder, *lblFormul, *lblFile;
    QLineEdit *txtCode, *txtCodeVC, *txtProdDesc, *txtUMDesc, *txtColPerc, *txtColOrder, *txtFile;
    QLineEdit* txtConf[5];
    QLineEdit* txtFormul[5];
    QComboBox *cboGroup, *cboDesc, *cboTrademark, *cboType, *cboUnit, *cboFraction, *cboPrecision;
    QCheckBox* chkWeight;
    QCheckBox* chkFlags[4];
    QPushButton *cmdSave, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Changed();
    bool Refuse(int text, QWidget* focus);
};
