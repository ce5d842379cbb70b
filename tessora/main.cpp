// Tessora: the point-of-sale tinting program. The same main builds
// Tessora-e2e, the variant the end-to-end tests drive (Variant.h).
#include "MainW.h"
#include "ShellTrace.h"
#include "TessoraApp.h"
#include "WebWnd.h"

#include "tessora/Variant.h"

#include "platform/qt/wnd.h"

#include <QApplication>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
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
        CTessoraApp theApp;
        if (theApp.InitInstance(args)) {
            auto variant = StartVariant([&theApp] { return theApp.m_pMainWnd; });
            ShellTrace("RUNNING");
            rc = plat::RunMainLoop();
        }
        theApp.ExitInstance();
        delete theApp.m_pMainWnd;
        theApp.m_pMainWnd = nullptr;
    }
    ShellTrace("EXIT " + std::to_string(rc));
    return rc;
}
