// Dialog 200: the number of cans a GECOTCP dispense makes, 1 to 100, with
// an up-down control beside the field. OK refuses a number out of range
// with the range message and stays open.
#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;

class CCanCountDlg : public QDialog {
public:
    explicit CCanCountDlg(int cans = 1, QWidget* parent = nullptr);
    // Checks and takes the number; false (with the message) when it is out
    // of range.
    bool OnOK();
    int m_nCans = 1;
    QSpinBox* Spin() const { return m_pSpin; }
    QLineEdit* Edit() const;

private:
    QSpinBox* m_pSpin; // the up-down 1130 with its field 1129
};
