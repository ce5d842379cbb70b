#include "tessora/e2e/TessoraCommands.h"

#include "e2e/JsString.h"
#include "e2e/TestControl.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/MainW.h"

#include "platform/prompt.h"
#include "platform/qt/wnd.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

#include <map>
#include <string>

namespace {

std::map<std::string, int>& Picks()
{
    static std::map<std::string, int> picks;
    return picks;
}

// Chooses `row` in the open modal dialog's list and presses OK; tries again
// for a moment while the dialog is not up yet.
void ChooseInModal(int row, int tries)
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
        if (tries > 0)
            QTimer::singleShot(50, [row, tries] { ChooseInModal(row, tries - 1); });
        return;
    }
    if (auto* list = dlg->findChild<QListWidget*>()) {
        list->setCurrentRow(row);
        if (row < 0)
            list->clearSelection();
    } else if (auto* combo = dlg->findChild<QComboBox*>()) {
        combo->setCurrentIndex(row);
    }
    dlg->accept();
}

CWebWnd* FindWindow(CMainW* main, const QString& which)
{
    if (!main)
        return nullptr;
    if (which == "page")
        return main->GetCurrentPage();
    bool ok = false;
    int id = which.toInt(&ok);
    if (!ok)
        return nullptr;
    switch (id) {
    case 0:
        return main;
    case 2000:
        return &main->PageArea();
    case 2001:
        return &main->ToolbarPane();
    case 2002:
        return &main->MenuPane();
    default:
        return nullptr;
    }
}

// Runs `fn` inside the guard of message dispatch, as the page's own events do.
QString Guarded(const std::function<QString()>& fn)
{
    QString answer = "ERR the command failed";
    plat::Guarded([&] { answer = fn(); });
    return answer;
}

} // namespace

void RegisterTessoraCommands(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("state", [mainWindow](const QString&) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("none");
        CChildWnd* page = main->GetCurrentPage();
        // The configured machines, as the start-up read them.
        QStringList machines;
        if (CTessoraApp* app = TheApp())
            for (const ConfiguredMachine& m : app->m_Machines)
                machines << QString::fromStdString(m.kind);
        return QString("page=%1 stack=%2 group=%3 started=%4 visible=%5 machines=%6")
            .arg(page ? page->GetPageClass()->name : "none")
            .arg(main->GetStackSize())
            .arg(main->GetPreselectedProduct())
            .arg(main->IsStarted() ? 1 : 0)
            .arg(main->isVisible() ? 1 : 0)
            .arg(machines.join(','));
    });
    CTestControl* ctl = &control;
    control.Register("grab", [mainWindow, ctl](const QString& file) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("ERR no main window");
        return Guarded([&] { return ctl->Pictures().Save(file, main->grab().toImage()); });
    });
    auto clicker = [mainWindow](bool byHref) {
        return [mainWindow, byHref](const QString& args) {
            CWebWnd* wnd = FindWindow(mainWindow(), args.section(' ', 0, 0));
            if (!wnd)
                return QString("ERR no such window");
            QString what = JsString(args.section(' ', 1));
            QString find = byHref ? "Array.prototype.find.call(document.querySelectorAll('a[href]'),"
                                    "function(a){return a.getAttribute('href')===" +
                                        what + ";})"
                                  : "document.getElementById(" + what + ")";
            // Queued to the page: the link then runs as an operator's click would.
            QString script = "(function(){var e=" + find + ";if(e)e.click();})()";
            return Guarded([&] { return wnd->PostScript(script) ? QString("OK") : QString("ERR no page"); });
        };
    };
    control.Register("click", clicker(false));
    control.Register("clickhref", clicker(true));
    RegisterWidgetCommands(control, mainWindow);
    control.Register("pick", [](const QString& args) {
        bool ok = false;
        const int row = args.section(' ', 1, 1).toInt(&ok);
        const QString name = args.section(' ', 0, 0);
        if (name.isEmpty() || !ok)
            return QString("ERR usage: pick <dialog> <row>");
        Picks()[name.toStdString()] = row;
        return QString("OK");
    });
    control.Register("eval", [mainWindow](const QString& args) {
        CWebWnd* wnd = FindWindow(mainWindow(), args.section(' ', 0, 0));
        if (!wnd)
            return QString("ERR no such window");
        return Guarded([&] { return wnd->RunScript(args.section(' ', 1)).toString(); });
    });
}

std::optional<int> RunPickedDialog(const plat::PromptRequest& r)
{
    auto it = Picks().find(r.dialog);
    if (it == Picks().end() || !r.run)
        return std::nullopt;
    const int row = it->second;
    Picks().erase(it);
    QTimer::singleShot(0, [row] { ChooseInModal(row, 40); });
    return r.run();
}
