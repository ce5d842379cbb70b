// ovLinkTool: a small terminal for trying a serial device.
#include "tools/common/ToolVariant.h"
#include "tools/linktool/frmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("ovLinkTool");
    InstallVariantPrompts();
    frmMain window;
    window.Form_Load();
    window.show();
    std::unique_ptr<QObject> variant = StartVariant("ovLinkTool");
    return app.exec();
}
