// The dialog that shows MAKEDB.LOG after a data update.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

class CErrorsDlg : public QDialog {
public:
    explicit CErrorsDlg(QWidget* parent = nullptr);
    // Runs the dialog with m_strText shown.
    int DoModal();
    // Shows a text through the prompt seam; the dialog is made only when the
    // seam runs it (tests answer without a display).
    static int Show(const std::string& text);

    std::string m_strText; // Windows-1252
private:
    QPlainTextEdit* m_pEdit;
};
