#include "setup/Installer.h"

#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"

#include <sys/stat.h>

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
    if (m_Thread.joinable())
        m_Thread.join();
    m_Page = page;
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

void CInstaller::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Run = !pause;
    m_Changed.notify_all();
}

void CInstaller::Cancel()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cancelled = true;
    m_Changed.notify_all();
}

bool CInstaller::CanContinue()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Cancelled || m_Run; });
    return !m_Cancelled;
}

void CInstaller::SetupThreadProc(CInstaller* installer)
{
    CSetupApp& app = App();
    CSetupConfig& cfg = app.m_Config;
    ISetupPage* page = installer->m_Page;
    bool ok = true;
    using Step = bool (CSetupApp::*)(CInstaller&);
    static const Step steps[] = {&CSetupApp::CheckSystem, &CSetupApp::CopyToTemp, &CSetupApp::InstallFiles};
    for (int i = 0; i < 3 && ok; ++i) {
        if (cfg.m_Result != 0 || cfg.m_CompletedSteps != i)
            continue;
        page->SetStepLook(i + 1, true);
        ok = app.CheckAdministrator(page->Window()) && (app.*steps[i])(*installer) && installer->CanContinue();
        if (ok) {
            page->SetStepLook(i + 1, false);
            ++cfg.m_CompletedSteps;
        }
    }
    if (ok && cfg.m_Result == 0 && cfg.m_CompletedSteps == 3) {
        page->SetStepLook(4, true);
        ok = app.CheckAdministrator(page->Window()) && app.RegisterComponents(*installer) &&
             app.CompleteSetup(*installer) && installer->CanContinue();
        if (ok) {
            page->SetStepLook(4, false);
            ++cfg.m_CompletedSteps;
        }
    }
    // A failed or cancelled run needs no staging copy; a restart does.
    if (!ok && cfg.m_Result != 3)
        app.RemoveStaging();
    installer->m_Busy = false;
    page->PostDone(ok);
}

void CInstaller::BackupThreadProc(CInstaller* installer)
{
    ISetupPage* page = installer->m_Page;
    bool ok = page && App().BackupInstallations(*installer) && installer->CanContinue();
    installer->m_Busy = false;
    if (page)
        page->PostDone(ok);
}

bool CSetupFile::FindSource(const std::string& part1, const std::string& part2, const std::string& name)
{
    const std::string a = IsBlankText(part1) ? std::string() : WithSlash(part1);
    const std::string b = IsBlankText(part2) ? std::string() : WithSlash(part2);
    struct stat st;
    if (::lstat((App().m_Config.m_CurrentSourceFolder + a + b + name).c_str(), &st) != 0)
        return false;
    m_Name = name;
    m_WriteTime = st.st_mtim.tv_sec;
    m_Attributes = S_ISDIR(st.st_mode) ? ENTRY_DIRECTORY : 0;
    m_Size = std::uint32_t(st.st_size & 0xFFFFFFFFu);
    m_RelativeFolder = a + b;
    m_TargetFolder = m_TargetFolder + b;
    return true;
}
