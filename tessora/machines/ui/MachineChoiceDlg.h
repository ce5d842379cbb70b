// Dialog 162: the machine to dispense with, from the application's list
// (filtered by colorant group and to dispensers when asked). OK makes the
// chosen machine current and is enabled only while one is selected.
#pragma once

#include "tessora/machines/MachineHost.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class CMachineChoiceDlg : public QDialog {
public:
    explicit CMachineChoiceDlg(const MachineDialogArgs& args, QWidget* parent = nullptr);
    void OnOK();
    QListWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    void Fill();
    void UpdateOk();

    MachineDialogArgs m_args;
    QListWidget* m_pList; // 1031
    QPushButton* m_pOk;
    bool m_bFilling = false;
};
