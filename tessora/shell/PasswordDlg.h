// The configuration password dialog: it ends with OK as soon as what the
// operator types (kept in capitals) matches the stored password hash.
#pragma once

#include "platform/wintypes.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDlg : public QDialog {
public:
    explicit CPasswordDlg(QWidget* parent = nullptr);
    // Runs through the prompt seam; IDOK or IDCANCEL.
    int DoModal();
    // What the edit control does with each change (tests type through it).
    void OnChange(const QString& typed);

    std::string m_strExpected; // salted hash of the upper-cased password
    std::string m_strTyped;

private:
    QLabel* m_pLabel;
    QLineEdit* m_pEdit;
    QPushButton* m_pCancel;
};

// True when no configuration password is set or the operator typed it in
// the dialog. A password still kept in the clear is stored hashed first.
bool AskConfigPassword(QWidget* parent);
