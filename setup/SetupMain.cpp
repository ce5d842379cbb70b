// setup: installs the suite from a medium (see docs/setup.md).
#include "setup/FileVersion.h"
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/filemodes.h"
#include "platform/prompt.h"
#include "setup/SetupWizard.h"

#include "tools/common/ToolVariant.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

TESSORA_DECLARE_FILE_VERSION("1.0.0.1");

namespace {

std::string OwnPath(const char* argv0)
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        return std::string(buf, size_t(n));
    return argv0;
}

} // namespace

bool CSetupApp::InitInstance(const std::vector<std::string>& args)
{
    // A continuation runs once: its Run entries go first.
    RemoveRunEntries();
    // Until the wizard says otherwise, nothing was installed.
    m_ExitCode = 2;
    CSetupCommandLine cmd;
    cmd.Parse(args);
    std::string state;
    bool continuation = false;
    if (cmd.GetOption("REBOOT", state) && LoadRestartState(state)) {
        continuation = true;
        ::unlink(state.c_str());
        // The staging copy this continuation runs from is in use again.
        if (PathExists(WithSlash(m_Config.m_CurrentSourceFolder) + "Delete.me"))
            LockStaging(WithSlash(m_Config.m_CurrentSourceFolder));
    } else {
        // A fresh start: nothing of a refused state stays.
        m_Config = CSetupConfig();
        m_Config.m_Mode = cmd.HasOption("MANUAL") ? 0 : 1;
        if (!InitSetup())
            return false;
    }
    CSetupWizard wizard(continuation && m_Config.m_CompletedSteps != 0);
    std::unique_ptr<QObject> variant = StartVariant("setup");
    wizard.show();
    wizard.exec();
    if (m_Config.m_Result == 3)
        RequestRestart(nullptr);
    m_ExitCode = m_Config.m_Result == 1 ? 0 : m_Config.m_Result == 3 ? 3 : 2;
    return false;
}

int main(int argc, char** argv)
{
    // Nothing installed is ever writable by others, whatever the umask.
    plat::KeepFilesFromOthers();
    // Root would install into root's own home, menu and registry, for nobody
    // who works with the program. Said before any window: root often has no
    // display to open one on.
    if (IsAdminByMembership()) {
        std::fprintf(stderr, "%s\n", SetupText(CSetupConfig().m_Language | 0x400u, IDS_NOT_AS_ROOT).c_str());
        return 1;
    }
    QApplication qapp(argc, argv);
    qapp.setApplicationName("setup");
    InstallVariantPrompts();
    CSetupApp app;
    app.m_ProgramPath = OwnPath(argv[0]);
    app.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
    return app.ExitInstance();
}
