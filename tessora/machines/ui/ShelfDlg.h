// Dialog 146: moves a machine's can shelf down (1025), up (1026) or to the
// position in millimetres of 1004 (1027), each under the plain wait dialog.
#pragma once

#include <QDialog>

class CMachine;
class QLineEdit;

class CShelfDlg : public QDialog {
public:
    explicit CShelfDlg(CMachine* machine, QWidget* parent = nullptr);
    void OnMove(int action); // 0 lower, 1 raise, 2 to position
    QLineEdit* Position() const { return m_pPos; }

private:
    CMachine* m_pMachine;
    QLineEdit* m_pPos; // 1004
};
