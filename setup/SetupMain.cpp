// setup: installs the suite from a medium (see docs/setup.md).
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupWizard.h"
#include "setup/FileVersion.h"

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

// CSetupApp::InitInstance.
int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    qapp.setApplicationName("setup");
    InstallVariantPrompts();
    CSetupApp app;
    app.m_ProgramPath = OwnPath(argv[0]);
    // A continuation runs once: its Run entries go first.
    CSetupApp::RemoveRunEntries();
    CSetupCommandLine cmd;
    std::vector<std::string> args(argv + 1, argv + argc);
    cmd.Parse(args);
    std::string state;
    bool continuation = false;
    if (cmd.GetOption("REBOOT", state)) {
        if (app.m_Config.SerializeState(state, false)) {
            continuation = true;
            ::unlink(state.c_str());
        } else {
            // A fresh start, as without REBOOT: nothing of the refused state stays.
            app.m_Config = CSetupConfig();
            app.m_Config.m_Mode = cmd.HasOption("MANUAL") ? 0 : 1;
            if (!app.InitSetup())
                return 0;
        }
    } else {
        app.m_Config.m_Mode = cmd.HasOption("MANUAL") ? 0 : 1;
        if (!app.InitSetup())
            return 0;
    }
    CSetupWizard wizard(continuation && app.m_Config.m_CompletedSteps != 0);
    std::unique_ptr<QObject> variant = StartVariant("setup");
    wizard.show();
    wizard.exec();
    if (app.m_Config.m_Result == 3)
        app.RequestRestart(nullptr);
    return 0;
}
