// Dialog 144: no can stands under the nozzle. OK tries again (after the
// shelf's insert-can step), 5 goes on without a can, Cancel aborts; 1025
// lowers the shelf and leaves the dialog open.
#pragma once

#include <QDialog>

class CMachine;

class CInsertCanDlg : public QDialog {
public:
    explicit CInsertCanDlg(CMachine* machine, QWidget* parent = nullptr);
    void OnLowerShelf(); // 1025
    void OnOK();         // 1
    void OnIgnore();     // 5

private:
    CMachine* m_pMachine;
};
