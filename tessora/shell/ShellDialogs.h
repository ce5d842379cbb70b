// Small dialogs and edit controls of the shell: the one-line text dialog,
// the appending edit control, the edit control that hands Enter to its
// parent, and the application's dialog font.
#pragma once

#include "platform/qt/wnd.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

class QLabel;
class QPushButton;

// Gives the dialog and every child widget the application's dialog font.
void ApplyDialogFont(QWidget* dialog);

class CTextDlg : public QDialog {
public:
    explicit CTextDlg(QWidget* parent = nullptr);
    // Runs through the prompt seam; IDOK (m_strText read back) or IDCANCEL.
    int DoModal();

    std::string m_strLabel;
    std::string m_strText;
    BOOL m_bShowCancel = TRUE;

    QLineEdit* Edit() const { return m_pEdit; }
    // Sets the controls from the fields (initialisation).
    void InitDialog();

private:
    QLabel* m_pLabel;
    QLineEdit* m_pEdit;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};

// An edit control that text is appended to.
class CPlainEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Appends at the end (scrolled to), without undo; the new length.
    int AppendText(const std::string& text);
};

// An edit control that hands the Enter key to its parent window.
class CKeyEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
};
