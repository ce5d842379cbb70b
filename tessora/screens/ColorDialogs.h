// The colour page's modal dialogs, each run through the prompt seam under
// its class name (plat::DoModal), so that tests and the end-to-end variant
// answer them. Through the seam the three-way dialogs answer IDOK for their
// first choice, IDYES for the second and IDCANCEL for none, so that a
// cancelled or unanswered dialog never picks a choice. Every control carries its id as object name. An OK that did
// not run a dialog keeps the values it was given.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/screens/ColorModel.h"

#include <QDialog>
#include <QPixmap>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QCheckBox;
class QRadioButton;
class QTreeWidget;

// Bases (149): IDOK with `base` set to the chosen base.
int RunBasesDlg(QWidget* owner, const std::string& productCode, std::string& base);
// Other size (132): the size in thousandths, 0 when cancelled.
DWORD RunOtherSizeDlg(QWidget* owner, const std::string& unitText);
// Reference colour (147): IDOK with the CIELAB values set.
int RunReferenceColorDlg(QWidget* owner, double lab[3]);
// Quantity (199): the result, nullopt when cancelled or without one.
std::optional<double> RunQuantityDlg(QWidget* owner, const QuantityInput& in, double editQuantity);
// Overfill (190): 1 dispense as it is, -1 the rescaled formula, 2 cancel.
int RunOverfillDlg(QWidget* owner, const CMatchRequest& match);
// Rescale (196): IDOK with the formula's colorants replaced.
int RunRescaleDlg(QWidget* owner, CFormulaRec& formula, bool hideColorCode);
// Save correction (191): 1 the corrected, 2 the reformulated, 0 nothing.
int RunSaveCorrectionDlg(QWidget* owner, const CFormulaRec* formula, const COLORREC* corrected,
                         const COLORREC* reformulated);

class CBasesDlg : public QDialog {
public:
    CBasesDlg(QWidget* parent, const std::string& productCode, const std::string& base);
    std::string m_strBase;
    QListWidget* m_list = nullptr;
    void accept() override;
};

class COtherSizeDlg : public QDialog {
public:
    COtherSizeDlg(QWidget* parent, const std::string& unitText);
    DWORD m_nResult = 0;
    QListWidget* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
    void accept() override;
};

class CReferenceColorDlg : public QDialog {
public:
    CReferenceColorDlg(QWidget* parent, const double lab[3]);
    int m_nSource = 0; // 0 CIELAB entered last, 1 RGB
    COLORREF m_crColor = 0;
    double m_dLab[3] = {0, 0, 0};
    bool m_bUpdating = false;
    QLineEdit* m_fields[6] = {};
    QWidget* m_swatch = nullptr;
    void Recompute(int typing);
    void Pick();
};

class CQuantityDlg : public QDialog {
public:
    CQuantityDlg(QWidget* parent, const QuantityInput& in, double editQuantity);
    QuantityInput m_in;
    std::optional<double> m_result;
    QComboBox* m_mode = nullptr;
    QComboBox* m_units = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_shown = nullptr;
    void Recompute();
    void accept() override;
};

class COverfillDlg : public QDialog {
public:
    COverfillDlg(QWidget* parent, const CMatchRequest& match);
    QLabel* m_text = nullptr;
};

class CRescaleDlg : public QDialog {
public:
    CRescaleDlg(QWidget* parent, const CFormulaRec& formula, bool hideColorCode);
    CFormulaRec m_formula;
    std::vector<RescaleRow> m_rows;
    QTreeWidget* m_list = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_percent = nullptr;
    QRadioButton* m_volume = nullptr;
    QRadioButton* m_weight = nullptr;
    QCheckBox* m_white = nullptr;
    void Recompute();
    void accept() override;
};

class CSaveCorrectionDlg : public QDialog {
public:
    CSaveCorrectionDlg(QWidget* parent, const CFormulaRec* formula, const COLORREC* corrected,
                       const COLORREC* reformulated);
    QTreeWidget* m_lists[2] = {};
};

// The page's small pictures: 165 the price list button's price tag, 176 the
// overfill dialog's warning sign.
QPixmap ColorPicture(int number);

// The rows the save-correction dialog lists for a colour record.
std::vector<std::pair<std::string, std::string>> CorrectionRows(const CFormulaRec* formula, const COLORREC* rec);
