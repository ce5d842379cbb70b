// Tessora: the point-of-sale tinting program.
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/WebWnd.h"

#include "platform/prompt.h"
#include "platform/qtprompt.h"
#include "platform/wnd.h"

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Under TESSORA_TRACE with TESSORA_AUTO_ANSWER, nothing waits for an
// operator: every message is written to the trace and answered with the
// given answer (1 OK, 2 Cancel, ...); modal dialogs are cancelled.
void InstallTracedAnswers()
{
    int answer = std::atoi(std::getenv("TESSORA_AUTO_ANSWER"));
    plat::SetPromptHandler([answer](const plat::PromptRequest& r) {
        switch (r.kind) {
        case plat::PromptRequest::Message:
            ShellTrace("MESSAGE " + r.text);
            return answer > 0 ? answer : IDOK;
        case plat::PromptRequest::Dialog:
            ShellTrace("DIALOG " + r.dialog);
            return IDCANCEL;
        case plat::PromptRequest::Beep:
            ShellTrace("BEEP");
            return 0;
        }
        return IDOK;
    });
}

} // namespace

int main(int argc, char** argv)
{
    CWebWnd::RegisterSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessora");
    QApplication::setQuitOnLastWindowClosed(false);
    if (ShellTraceOn() && std::getenv("TESSORA_AUTO_ANSWER"))
        InstallTracedAnswers();
    else
        plat::InstallQtPromptHandler();

    std::vector<std::string> args(argv + 1, argv + argc);
    int rc = 0;
    {
        // The data first, the shell over them; the shell (with the main
        // window) goes first.
        CTessoraApp theApp;
        CTessoraShell shell(theApp);
        if (shell.InitInstance(args)) {
            ShellTrace("RUNNING");
            rc = plat::RunMainLoop();
        }
        shell.ExitInstance();
    }
    ShellTrace("EXIT " + std::to_string(rc));
    return rc;
}
