// ovLinkTool: a small terminal for trying a serial device.
#include "tools/common/ToolVariant.h"
#include "tools/linktool/frmMain.h"

#include "platform/filemodes.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    QApplication app(argc, argv);
    app.setApplicationName("ovLinkTool");
    InstallVariantPrompts();
    frmMain window;
    window.Form_Load();
    window.show();
    std::unique_ptr<QObject> variant = StartVariant("ovLinkTool");
    return app.exec();
}
