// The installer's wizard: welcome and language, previous installations with
// their backup, the installation with its four steps, and the result.
#pragma once

#include "setup/Installer.h"
#include "setup/WorkerReport.h"

#include <QLabel>
#include <QWidget>
#include <QWizard>
#include <QWizardPage>

#include <memory>
#include <string>

class QListWidget;
class QPushButton;

// A static text whose look a worker changes (the running step in bold).
class CStepStatic : public QLabel {
    Q_OBJECT
public:
    explicit CStepStatic(QWidget* parent = nullptr);
    void SetLook(const QColor& text, const QColor& background, int weight); // invalid background: transparent
    void ResetLook();

private:
    bool m_DefaultLook = true;
};

// The folder browser; an empty text when cancelled.
std::string BrowseFolderDlg(QWidget* owner, const std::string& title, const std::string& start);

enum { PAGE_WELCOME, PAGE_BACKUP, PAGE_SETUP, PAGE_COMPLETE };

class CWelcomeDlg : public QWizardPage {
    Q_OBJECT
public:
    explicit CWelcomeDlg(QWidget* parent = nullptr);
    void initializePage() override;
    void OnSelchangeLanguage();

private:
    CStepStatic* m_Title;
    QLabel* m_Prompt;
    QListWidget* m_Languages;
    QLabel* m_Intro;
    CStepStatic* m_Admin;
};

// What the backup and setup pages share: the worker's status line and
// progress bar, and the calls a worker makes from its own thread.
class CWorkerPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CWorkerPage(QWidget* parent = nullptr);

    bool validatePage() override; // OnWizardNext
    bool OnWizardNext();
    int nextId() const override;
    // Cancel on this page: asks text 1; the wizard stays open.
    void OnQueryCancel();
    bool IsBusy() const { return m_Installer.IsBusy(); }

protected:
    virtual void OnWorkerDone(bool success) = 0;
    // Step 1 to 4 drawn as the running step, or back to its normal look.
    virtual void OnStepLook(int, bool) {}
    virtual bool StartWorker() = 0;
    virtual void UpdateControls() = 0;
    void Advance(bool toLast);

    // Declared before the installer, so the worker has ended before it goes.
    std::unique_ptr<CPageRelay> m_Relay;
    CInstaller m_Installer;
    CStepStatic* m_Title;
    QLabel* m_Status;
    CTextProgressCtrl* m_Progress;
    bool m_Advance = false;
    bool m_ToLast = false;
};

class CBackupDlg : public CWorkerPage {
    Q_OBJECT
public:
    explicit CBackupDlg(QWidget* parent = nullptr);
    void initializePage() override;
    void OnChange();
    void UpdateControls() override;

protected:
    void OnWorkerDone(bool success) override;
    bool StartWorker() override;

private:
    QLabel* m_Text;
    QLabel* m_PrevLabel;
    QLabel* m_Previous;
    QLabel* m_WorkLabel;
    QLabel* m_WorkDir;
    QPushButton* m_Change;
    std::string m_WorkingDirectory;
};

class CSetupDlg : public CWorkerPage {
    Q_OBJECT
public:
    explicit CSetupDlg(QWidget* parent = nullptr);
    void initializePage() override;
    void OnChange();
    void UpdateControls() override;

protected:
    void OnWorkerDone(bool success) override;
    void OnStepLook(int step, bool running) override;
    bool StartWorker() override;

private:
    QLabel* m_FolderLabel;
    QLabel* m_Folder;
    QPushButton* m_Change;
    CStepStatic* m_Steps[4];
};

class CCompleteDlg : public QWizardPage {
    Q_OBJECT
public:
    explicit CCompleteDlg(QWidget* parent = nullptr);
    void initializePage() override;
    bool validatePage() override; // OnWizardFinish
    bool OnWizardFinish();

private:
    QLabel* m_Picture;
    CStepStatic* m_Result;
    QLabel* m_Finish;
};

class CSetupWizard : public QWizard {
    Q_OBJECT
public:
    explicit CSetupWizard(bool continuation, QWidget* parent = nullptr);
    void reject() override;
    // The buttons in the chosen language, in the words its texts use.
    void UpdateButtonTexts();
    // The page's class name, for the test hook.
    QString PageName() const;
};
