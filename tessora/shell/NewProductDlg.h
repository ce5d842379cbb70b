// Dialog 171: completes a product that a partner's export brings and the
// product list does not know yet (code, description, category, trademark,
// colorant system). Results: 1 OK, 2 do not insert it, 3 end the import.
#pragma once

#include "tessora/core/TessoraApp.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CNewProductDlg : public QDialog {
public:
    CNewProductDlg(NewProductValues& values, QWidget* parent = nullptr);
    // OK: an empty code or description keeps the dialog open.
    void accept() override;

private:
    void OnSystemChanged();
    NewProductValues& m_values;
    QLineEdit* m_pCode;      // 1004
    QLineEdit* m_pDescr;     // 1005
    QComboBox* m_pCategory;  // 1077
    QComboBox* m_pTrademark; // 1078
    QListWidget* m_pSystems; // 1070
    QPushButton* m_pOk;      // 1
};
