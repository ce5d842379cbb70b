// FileLaunch: opens a product's data sheet, found by the key on the command
// line, in the desktop's viewer.
#include "tools/common/ToolVariant.h"
#include "tools/filelaunch/DocOpenerApp.h"

#include "platform/filemodes.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    QApplication app(argc, argv);
    app.setApplicationName("FileLaunch");
    InstallVariantPrompts();
    std::unique_ptr<QObject> variant = StartVariant("FileLaunch");
    CDocOpenerApp opener;
    opener.Configure(QCoreApplication::applicationFilePath().toStdString());
    std::vector<std::string> args(argv + 1, argv + argc);
    return opener.InitInstance(args);
}
