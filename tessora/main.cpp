// Tessora: the point-of-sale tinting program. The same main builds
// Tessora-e2e, the variant the end-to-end tests drive (Variant.h).
#include "tessora/core/TessoraApp.h"
#include "tessora/measure/MatchLinksInstall.h"
#include "tessora/measure/ui/InstrumentHooks.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/WebWnd.h"

#include "tessora/Variant.h"

#include "platform/filemodes.h"
#include "platform/qt/wnd.h"

#include <QApplication>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    CWebWnd::RegisterSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessora");
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication took the C library's locale from the environment: numbers
    // in files and on labels keep their point.
    std::setlocale(LC_NUMERIC, "C");
    InstallVariantPrompts();

    std::vector<std::string> args(argv + 1, argv + argc);
    int rc = 0;
    {
        // The data first, the shell over them; the shell (with the main
        // window) goes first.
        CTessoraApp theApp;
        // What the shell and the data reach through their hooks: the
        // instruments and the colour-matching links. The machines and the
        // pages plug themselves in as they are linked.
        InstallMatchLinks(theApp);
        InstallInstrumentHooks();
        CTessoraShell shell(theApp);
        if (shell.InitInstance(args)) {
            auto variant = StartVariant([&shell] { return shell.MainWindow(); });
            ShellTrace("RUNNING");
            rc = plat::RunMainLoop();
        }
        shell.ExitInstance();
    }
    ShellTrace("EXIT " + std::to_string(rc));
    return rc;
}
