// MatchCalc: one job per run from the job files of the current folder.
#include "matchcalc/MainForm.h"
#include "platform/filemodes.h"
#include "platform/qt/qtprompt.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Logs, traces and exchange files are never writable by other users.
    plat::KeepFilesFromOthers();
    // Without a display the job still runs: nothing here waits on a window.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Numbers in the job files are written with a point whatever the
    // operator's language.
    std::setlocale(LC_NUMERIC, "C");
    if (MainForm::Interactive())
        plat::InstallQtPromptHandler();
    {
        MainForm form;
        if (form.MainForm_Create())
            app.exec();
        form.WaitWorker();
    }
    return 0;
}
