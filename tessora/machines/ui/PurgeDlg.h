// The purge dialog: how much colorant to purge from the chosen canisters,
// in cc or in a second unit (drops unless the caller names another).
#pragma once

#include <QDialog>

#include <string>

struct ConfiguredMachine;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPurgeDlg : public QDialog {
public:
    explicit CPurgeDlg(QWidget* parent = nullptr);
    // Runs through the prompt seam: 0 cancelled, 1 the quantity is in cc,
    // 2 in the second unit.
    int DoModal();

    // Sets the controls from the fields (what opening the dialog does).
    void InitDialog();
    // OK: true when the quantity is a number from 0 to 100,000 (the dialog
    // then ends); otherwise the operator is told and the dialog stays.
    bool OnOK();

    // The answer in a machine's units (what its purge takes): from cc,
    // quantity x fraction / unit rounded, at least 1; from machine units,
    // the quantity rounded. 0 after Cancel or for a unit that is not
    // positive. The canister page passes its machine's entry.
    static int ToMachineUnits(int result, double quantity, double unit, double fraction);
    int MachineUnits(const ConfiguredMachine& machine) const;

    QLineEdit* QuantityEdit() const { return m_pEdit; }
    QRadioButton* CcButton() const { return m_pCc; }
    QRadioButton* UnitButton() const { return m_pUnit2; }

    double m_dQuantity = 1.0;
    std::string m_strUnit2; // empty: the text for drops
    int m_nResult = 2;      // 1 cc, 2 the second unit, after OK

private:
    QLabel* m_pLabel;
    QLineEdit* m_pEdit;
    QRadioButton* m_pCc;
    QRadioButton* m_pUnit2;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
