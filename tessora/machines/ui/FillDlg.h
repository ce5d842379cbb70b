// Dialog 134: how to fill the canisters (add an amount, set the level to an
// amount, fill to the maximum) and, for machines that know it, the side the
// canisters open on.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;

class CFillDlg : public QDialog {
public:
    // `side`: the machine's fill side (0 left, 1 right, 2 centre), -1 when
    // the machine has none (the list is then disabled).
    explicit CFillDlg(int side, QWidget* parent = nullptr);
    // Through the modal seam: 0 cancelled, 1 add, 2 level to, 3 fill to the
    // maximum.
    int DoModal();
    // OK: false (with the message, the dialog staying open) when the amount
    // is no whole number from -16000 to 16000.
    bool OnOK();

    QLineEdit* AmountEdit() const { return m_pAmount; }
    QComboBox* SideList() const { return m_pSide; }
    void SetMode(int mode);

    int m_nMode = 3;   // 1 add, 2 level to, 3 fill to the maximum
    int m_nAmount = 0; // cc
    int m_nSide = -1;

private:
    void UpdateAmount();

    QButtonGroup* m_pModes;
    QLineEdit* m_pAmount; // 1004
    QComboBox* m_pSide;   // 1076
};
