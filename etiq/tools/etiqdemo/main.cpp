// Loads libovEtiq.so by name and calls its three functions in the main
// program's order:
//   etiqdemo [--lang <id>] [--layout <file>] [--text <file>] [--grab <png>] [--print]
// --grab saves a picture of the dialog and closes it; --print presses Print
// without showing the dialog (offscreen). The exit code is ovShowDialog's result.
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/qtprompt.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using InitializeFn = int (*)(int, const char*, const char*);
using ShowDialogFn = int (*)(void*);
using TerminateFn = int (*)();

// A wrong command line ends with 64, while a library that cannot be loaded or lacks a function
// ends with 1.
int Usage()
{
    std::fputs("usage: etiqdemo [--lang <id>] [--layout <file>] [--text <file>] [--grab <png>] [--print]\n", stderr);
    return 64;
}

// Finds the dialog by its object name among the visible top-level windows. Gives null when it is
// not up, which the caller must check.
QWidget* LabelDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("129") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    int language = 0x410;
    std::string layout, text, grab;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but comes last matches no branch and ends in Usage(). Base
        // 0 in strtol lets --lang take 0x40C as well as 1036.
        const bool more = i + 1 < argc;
        if (!std::strcmp(a, "--lang") && more)
            language = int(std::strtol(argv[++i], nullptr, 0));
        else if (!std::strcmp(a, "--layout") && more)
            layout = argv[++i];
        else if (!std::strcmp(a, "--text") && more)
            text = argv[++i];
        else if (!std::strcmp(a, "--grab") && more)
            grab = argv[++i];
        else if (!std::strcmp(a, "--print"))
            print = true;
        else
            return Usage();
    }
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first.
    // It replaces any value the user has set.
    if (print || !grab.empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // The copy beside the program is preferred; the bare name then goes through the loader's usual
    // search path. RTLD_NOW makes unresolved symbols fail here and not in the middle of a call.
    const std::string path = plat::ProgramDir() + "libovEtiq.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        lib = dlopen("libovEtiq.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "etiqdemo: %s\n", dlerror());
        return 1;
    }
    // The names are looked up unmangled, so the library must export them with C linkage. The
    // compiler cannot check these casts: the types declared above have to be kept equal to the
    // library's signatures.
    auto initialize = reinterpret_cast<InitializeFn>(dlsym(lib, "ovInitialize"));
    auto showDialog = reinterpret_cast<ShowDialogFn>(dlsym(lib, "ovShowDialog"));
    auto terminate = reinterpret_cast<TerminateFn>(dlsym(lib, "ovTerminate"));
    if (!initialize || !showDialog || !terminate) {
        std::fputs("etiqdemo: the library lacks its functions\n", stderr);
        return 1;
    }

    if (print || !grab.empty()) {
        // Answers the library's dialogs here instead of waiting for a person.
        plat::SetPromptHandler([&](const plat::PromptRequest& r) -> int {
            if (r.kind == plat::PromptRequest::Message) {
                std::fprintf(stderr, "etiqdemo: message: %s\n", r.text.c_str());
                return plat::DefaultAnswer(r.style);
            }
            // Any other dialog is cancelled, because the presses below only suit this one.
            if (r.kind != plat::PromptRequest::Dialog || r.dialog != "CLabelPrintDlg" || !r.run)
                return IDCANCEL;
            // r.run() does not return until the dialog closes, so the work is queued beforehand.
            // The zero timer fires once the dialog's own event loop is running, when the window is
            // already visible.
            QTimer::singleShot(0, [&] {
                QWidget* dlg = LabelDialog();
                if (!dlg)
                    return;
                // The picture is taken before Print is pressed, since a successful print closes
                // the dialog.
                if (!grab.empty() && !dlg->grab().save(QString::fromLocal8Bit(grab.c_str())))
                    std::fprintf(stderr, "etiqdemo: cannot write %s\n", grab.c_str());
                if (print)
                    dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
                // Still open after --grab alone, or when printing did not succeed. Pressing button
                // 2 closes it; otherwise r.run() would keep waiting.
                if (dlg->isVisible())
                    dlg->findChild<QPushButton*>(QStringLiteral("2"))->click();
            });
            return r.run();
        });
    } else {
        plat::InstallQtPromptHandler();
    }

    // Options left out arrive as empty strings, not as null. The dialog's result is kept before
    // terminating, as it becomes the exit code.
    const int fields = initialize(language, layout.c_str(), text.c_str());
    const int result = showDialog(nullptr);
    const int left = terminate();
    std::printf("ovInitialize %d, ovShowDialog %d, ovTerminate %d\n", fields, result, left);
    return result;
}
