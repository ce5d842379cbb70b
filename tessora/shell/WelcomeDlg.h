// The welcome dialog at the end of the start-up: the language's WELCOME.RTF,
// turned into HTML by GNU UnRTF and shown read-only with links off. No file,
// an empty one or one UnRTF cannot read: no dialog, and the start-up goes on.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTextEdit;

class CWelcomeDlg : public QDialog {
public:
    explicit CWelcomeDlg(QWidget* parent = nullptr);
    // Loads the text and runs the dialog through the prompt seam; false when
    // there was nothing to show.
    bool DoModal();
    // The shell's welcome hook: the dialog over the main window.
    static void RunOverMainWindow();

    // The database folder, the language folder and WELCOME.RTF.
    static std::string WelcomeFile();
    // Loads `rtfFile` into the dialog; false (the reason in `error`) when it
    // brought no text.
    bool Load(const std::string& rtfFile, std::string* error = nullptr);
    // Converts an RTF file to HTML with `program` (unrtf), at most
    // `timeoutMs`; false with the reason in `error`.
    static bool RtfToHtml(const std::string& rtfFile, QString* html, std::string* error,
                          const std::string& program = "unrtf", int timeoutMs = 10000);

    QTextEdit* Text() const { return m_pText; }
    std::string m_strUnrtf = "unrtf";

private:
    QTextEdit* m_pText;
    QPushButton* m_pOk;
};
