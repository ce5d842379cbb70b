// TessAdmin: the administration kit of an installation.
#include "tessadmin/Access.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/KitVariant.h"
#include "tessadmin/modMain.h"

#include "platform/filemodes.h"
#include "platform/paths.h"

#include <QApplication>
#include <QScreen>

#include <cstring>
#include <iostream>

// Either sets a password on the console and returns, or runs the kit's windows. The console path
// comes before QApplication is created, so it needs no display.
int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    if (argc >= 2 && std::strcmp(argv[1], "--set-password") == 0) {
        // The passwords live in the kit folder's TessAdmin.ini.
        KitStart({}, ProgramIni());
        std::string error;
        int rc = SetPasswordCommand(argc >= 3 ? argv[2] : "", std::cin,
                                    plat::FindPath(modMain::KitDir + "TessAdmin.ini"), &error);
        if (rc != 0)
            std::cerr << "TessAdmin: " << error << '\n';
        return rc;
    }
    QApplication app(argc, argv);
    app.setApplicationName("TessAdmin");
    InstallKitPrompts();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!KitStart(args, ProgramIni())) {
        // EndProgram normally ends the process itself; the return is reached only when an end
        // handler has been set.
        EndProgram();
        return 1;
    }
    KitForm* splash = KitForm::Create("frmSplash");
    splash->adjustSize();
    // Centres the dialog by its size, which is why adjustSize comes first: a 400 pixel wide dialog
    // on a 1920 pixel screen starts at 760.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->geometry();
        splash->move((r.width() - splash->width()) / 2, (r.height() - splash->height()) / 2);
    }
    splash->show();
    KitTrace("FORM frmSplash");
    // Held in a local variable so that the object lives until the event loop has ended.
    std::unique_ptr<QObject> variant = StartKitVariant();
    return app.exec();
}
