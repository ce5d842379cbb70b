// Dialog 162: the machine to dispense with, from the application's list
// (filtered by colorant group and to dispensers when asked). OK makes the
// chosen machine current and is enabled only while one is selected.
#pragma once

#include "tessora/machines/MachineHost.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class CMachineChoiceDlg : public QDialog {
public:
    // Pages construct it with their window, set m_args (colGroup, message,
    // dispensersOnly) and call DoModal.
    explicit CMachineChoiceDlg(QWidget* parent = nullptr);
    CMachineChoiceDlg(const MachineDialogArgs& args, QWidget* parent = nullptr);
    // Through the modal seam: IDOK when a machine was chosen (it is then the
    // current machine), else IDCANCEL.
    int DoModal();
    // Fills the list from the application's machines by m_args.
    void Fill();
    void OnOK();
    // Accepting by any road (Enter, a script) is the OK button: the chosen
    // machine becomes current.
    void accept() override { OnOK(); }

    MachineDialogArgs m_args;
    QListWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    void UpdateOk();

    QListWidget* m_pList; // 1031
    QLabel* m_pText;      // 1010
    QPushButton* m_pOk;
    bool m_bFilling = false;
};
