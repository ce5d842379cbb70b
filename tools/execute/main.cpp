// execute: shows the medium's start page and opens what it links to.
#include "tools/common/ToolVariant.h"
#include "tools/execute/LauncherApp.h"
#include "tools/execute/LauncherWnd.h"

#include "platform/filemodes.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    CLauncherWnd::RegisterSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName("execute");
    InstallVariantPrompts();
    CLauncherApp launcher;
    if (!launcher.InitInstance(QCoreApplication::applicationFilePath().toStdString()))
        return 0;
    std::unique_ptr<QObject> variant = StartVariant("execute");
    QApplication::setQuitOnLastWindowClosed(true);
    return app.exec();
}
