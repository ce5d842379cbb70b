/*
 * Runs setup or a backup on one worker thread and reports the outcome to the page with PostDone.
 * Start stores the page in m_Step before the thread exists, and the thread procedures take it from
 * there. m_CompletedSteps and m_Result in the application's configuration decide where a setup run
 * begins, so it can resume midway.
 */
#include "setup/Installer.h"

#include "setup/SetupApp.h"

CInstaller::~CInstaller()
{
    Cancel();
    if (m_Thread.joinable())
        m_Thread.join();
}

bool CInstaller::Start(ISetupPage* page, void (*proc)(CInstaller*))
{
    if (!page || m_Busy)
        return false;
    // A finished worker is still joinable, and assigning a new thread over it would terminate the
    // program.
    if (m_Thread.joinable())
        m_Thread.join();
    m_Step.SetPage(page);
    m_Busy = true;
    m_Thread = std::thread(proc, this);
    return true;
}

bool CInstaller::StartSetup(ISetupPage* page)
{
    return Start(page, &SetupThreadProc);
}

bool CInstaller::StartBackup(ISetupPage* page)
{
    return Start(page, &BackupThreadProc);
}

void CInstaller::SetupThreadProc(CInstaller* installer)
{
    CSetupApp& app = App();
    CSetupConfig& cfg = app.m_Config;
    CStepContext& step = installer->m_Step;
    ISetupPage* page = step.Page();
    bool ok = true;
    using Step = bool (CSetupApp::*)(CStepContext&);
    static const Step steps[] = {&CSetupApp::CheckSystem, &CSetupApp::CopyToTemp, &CSetupApp::InstallFiles};
    for (int i = 0; i < 3 && ok; ++i) {
        // With m_CompletedSteps at 1, step 0 is passed over, step 1 runs and raises it to 2, and
        // step 2 follows; a nonzero m_Result skips the rest without failing.
        if (cfg.m_Result != 0 || cfg.m_CompletedSteps != i)
            continue;
        page->SetStepLook(i + 1, true);
        ok = app.CheckAdministrator(page->Window()) && (app.*steps[i])(step) && step.CanContinue();
        if (ok) {
            page->SetStepLook(i + 1, false);
            ++cfg.m_CompletedSteps;
        }
    }
    if (ok && cfg.m_Result == 0 && cfg.m_CompletedSteps == 3) {
        page->SetStepLook(4, true);
        ok = app.CheckAdministrator(page->Window()) && app.RegisterComponents(step) && app.CompleteSetup(step) &&
             step.CanContinue();
        if (ok) {
            page->SetStepLook(4, false);
            ++cfg.m_CompletedSteps;
        }
    }
    // A failed or cancelled run needs no staging copy; a restart does.
    if (!ok && cfg.m_Result != 3)
        app.RemoveStaging();
    // Cleared before PostDone, so a page that starts another run on that message is not refused.
    installer->m_Busy = false;
    page->PostDone(ok);
}

void CInstaller::BackupThreadProc(CInstaller* installer)
{
    CStepContext& step = installer->m_Step;
    ISetupPage* page = step.Page();
    bool ok = page && App().BackupInstallations(step) && step.CanContinue();
    installer->m_Busy = false;
    if (page)
        page->PostDone(ok);
}
