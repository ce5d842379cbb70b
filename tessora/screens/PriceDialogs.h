// The price list's dialogs: options (136), one price (137), the choice of
// the current list (168, also the colour window's) and the copy from
// another list (198). Each runs through the prompt seam under its class
// name; OnOK checks the fields and leaves the dialog open when they are
// wrong.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CPriceOptionsDlg : public QDialog {
public:
    explicit CPriceOptionsDlg(QWidget* parent = nullptr);
    int DoModal();
    void InitDialog();
    bool OnOK();

    std::string m_strCurrency;
    int m_nDecimals = 0; // 0 or 2
    bool m_bHidePrice = false;
    std::string m_strListName;

    QLineEdit* m_pCurrency;
    QRadioButton* m_pNoDecimals; // 1005
    QRadioButton* m_pTwoDecimals; // 1006
    QCheckBox* m_pHide;
    QLineEdit* m_pName;

private:
    QLabel *m_pCurrencyLabel, *m_pDecimalsLabel, *m_pNameLabel;
    QPushButton *m_pOk, *m_pCancel;
};

class CPriceEditDlg : public QDialog {
public:
    explicit CPriceEditDlg(QWidget* parent = nullptr);
    int DoModal();
    void InitDialog();
    // False (with a beep) for a text that is no number.
    bool OnOK();

    double m_dPrice = 0;
    std::string m_strCurrency;
    QLineEdit* m_pPrice;

private:
    QLabel *m_pLabel, *m_pCurrency;
    QPushButton *m_pOk, *m_pCancel;
};

class CPriceListDlg : public QDialog {
public:
    explicit CPriceListDlg(QWidget* parent = nullptr);
    // IDOK after storing the chosen list as [Options] CurPricelist.
    int DoModal();
    void InitDialog();
    bool OnOK();

    QListWidget* m_pList; // 1031

private:
    QPushButton *m_pOk, *m_pHide;
};

class CPriceCopyDlg : public QDialog {
public:
    explicit CPriceCopyDlg(QWidget* parent = nullptr);
    int DoModal();
    void InitDialog();
    // False (with a beep) unless the percentage is a number from -100 to
    // 1000.
    bool OnOK();

    int m_nDest = 0;       // the list prices are copied into
    int m_nSource = -1;    // after OK
    double m_dPercent = 0; // after OK
    QComboBox* m_pSource;  // 1176: the other eleven lists, in order
    QLineEdit* m_pPercent; // 1178

private:
    QLabel *m_pDestName, *m_pLabel1, *m_pLabel2, *m_pLabel3;
    QPushButton *m_pOk, *m_pCancel;
};

// A decimal with a point or a comma; false for anything else.
bool ParsePriceText(const std::string& text, double* value);
