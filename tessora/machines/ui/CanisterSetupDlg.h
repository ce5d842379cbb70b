// Dialog 135: a canister's colorant, capacity, reserve and level, or the
// numbers of every canister at once (the colorant list is then disabled).
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;

class CCanisterSetupDlg : public QDialog {
public:
    // `number`: what the number field shows; `colGroup`: the machine's
    // colorant group; `colorant`: the canister's colorant index in the
    // application's list (-1 none); `all`: every canister at once.
    CCanisterSetupDlg(const std::string& number, int colGroup, int colorant, bool all, QWidget* parent = nullptr);
    // Through the modal seam: IDOK or IDCANCEL.
    int DoModal();
    // OK: false (with the message, the dialog staying open) when a field is
    // no number (a comma is accepted).
    bool OnOK();

    // A field's text as a number (point or comma); false when it is none.
    static bool ParseNumber(const std::string& text, double& out);

    QComboBox* ColorantList() const { return m_pList; }
    QLineEdit* Edit(int id) const;

    int m_nColorant = -1; // index in the application's list, -1 none
    std::string m_strCapacity, m_strReserve, m_strLevel;

private:
    QComboBox* m_pList; // 1008
};
