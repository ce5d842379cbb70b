/*
 * Fills the callback slots through which the application and the shell reach wait dialogs, the
 * main window and the databases. The application's slots are filled only if it already exists, so
 * it must be created before InstallDataHooks runs; the shell's own are set regardless. The
 * callbacks look up the shell or application when called, so either may be absent at that time.
 * The wait callbacks keep their dialog pointer inside the lambda from one call to the next.
 */
#include "tessora/shell/DataHooks.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ErrorsDlg.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/NewProductDlg.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/jetread.h"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>

void InstallDataHooks()
{
    // A Jet reading waits on its reader program up to a minute: the window's
    // thread keeps painting meanwhile. The operator's input waits, as under
    // any wait dialog.
    plat::SetJetReadWaitHook([] {
        // Only the application's main thread may run its events here; a read on another thread
        // just waits. The instance is tested first because its thread is asked for next.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // The depth counts open waits: open, open, close, close gives 1, 2, 1, 0, so the dialog begins
    // at the first call and ends at the last. A close too many is ignored, because depth never
    // drops below zero.
    if (CTessoraApp* app = TheApp())
        app->m_Hooks.plainWait = [depth = 0, wait = static_cast<CWaitDlg*>(nullptr)](bool open) mutable {
            CTessoraShell* shell = TheShell();
            if (!shell)
                return;
            // Nested waits share one dialog.
            if (open && depth++ == 0)
                wait = shell->BeginWaitDlg(-1, FALSE, FALSE);
            else if (!open && depth > 0 && --depth == 0 && wait)
                shell->EndWaitDlg(&wait);
        };
    // The first argument selects the step: 0 opens the dialog with the value, 2 moves its
    // position, 3 closes it. A second open while a dialog is up is ignored, as are moves and
    // closes without one. The pointer is never cleared here; its address goes to EndWaitDlg.
    if (CTessoraApp* app = TheApp())
        app->m_Hooks.progressWait = [wait = static_cast<CWaitDlg*>(nullptr)](int what, int value) mutable {
            CTessoraShell* shell = TheShell();
            if (!shell)
                return;
            if (what == 0 && !wait)
                wait = shell->BeginWaitDlg(value, FALSE, FALSE);
            else if (what == 2 && wait)
                shell->SetWaitPos(&wait, value, nullptr);
            else if (what == 3 && wait)
                shell->EndWaitDlg(&wait);
        };
    // Same steps as progressWait, plus 4 and 5, which each show a spectrum in the open dialog and
    // are ignored when the spectrum is null.
    if (CTessoraApp* app = TheApp()) {
        // The matching links' wait dialog, main window and new-product dialog.
        app->m_Hooks.measureWait = [wait = static_cast<CWaitDlg*>(nullptr)](int what, int value,
                                                                             const SPECTRE* spectre) mutable {
            CTessoraShell* shell = TheShell();
            if (!shell)
                return;
            if (what == 0 && !wait)
                wait = shell->BeginWaitDlg(value, TRUE, TRUE);
            else if (what == 2 && wait)
                shell->SetWaitPos(&wait, value, nullptr);
            else if (what == 4 && wait && spectre)
                shell->ShowWaitSpectre(&wait, spectre);
            else if (what == 5 && wait && spectre)
                shell->ShowWaitSpectre2(&wait, spectre);
            else if (what == 3 && wait)
                shell->EndWaitDlg(&wait);
        };
        app->m_Hooks.enableMainWindow = [](bool enable) {
            CTessoraShell* shell = TheShell();
            CMainW* main = shell ? shell->MainWindow() : nullptr;
            if (!main)
                return;
            // Enabling a window does not bring it to the front, so it is raised and activated as
            // well.
            main->setEnabled(enable);
            if (enable) {
                main->raise();
                main->activateWindow();
            }
        };
        app->m_Hooks.newProductDlg = [](NewProductValues& values) {
            CTessoraShell* shell = TheShell();
            // The dialog is given the caller's values by reference; without a shell it runs
            // without a parent.
            CNewProductDlg dlg(values, shell ? shell->MainWindow() : nullptr);
            return dlg.exec();
        };
    }
    ShellHooks& h = Hooks();
    h.countColorantsOfGroup = [](int group) { return TheApp() ? TheApp()->CountColorantsOfGroup(group) : 0; };
    h.closeDatabases = [] {
        if (CTessoraApp* app = TheApp())
            app->CloseDatabases();
    };
    h.updateDatabases = [](bool rebuild) {
        CTessoraApp* app = TheApp();
        if (!app)
            return false;
        CTessoraShell* shell = TheShell();
        CWaitDlg* wait = nullptr;
        // This callback refers to the local variable wait, so it may be called only while this
        // function runs. Steps 0, 1 and 2 open the dialog, set its range and move it; any other
        // step closes it.
        app->m_Hooks.updateProgress = [shell, &wait](int what, int value) {
            if (!shell)
                return;
            switch (what) {
            case 0:
                if (!wait)
                    wait = shell->BeginWaitDlg(value, FALSE, FALSE);
                break;
            case 1: shell->SetWaitRange(&wait, value); break;
            case 2: shell->SetWaitPos(&wait, value, nullptr); break;
            default:
                if (wait)
                    shell->EndWaitDlg(&wait);
            }
        };
        // Unlike updateProgress, this one captures nothing local, so it can stay installed after
        // the update.
        app->m_Hooks.showDataErrors = [](const std::string& text) {
            CErrorsDlg dlg;
            dlg.m_strText = text;
            return dlg.DoModal();
        };
        bool ok = app->UpdateDatabases(rebuild) != FALSE;
        // Closes a dialog that is still open if the update returned without sending its closing
        // step.
        if (wait && shell)
            shell->EndWaitDlg(&wait);
        // The callback must be removed before wait goes out of scope, or a later call would use a
        // dead reference.
        app->m_Hooks.updateProgress = nullptr;
        ShellTrace("LISTS " + std::to_string(app->GetProductCount()) + " products " +
                   std::to_string(app->GetColorantCount()) + " colorants");
        // Gives "1" only when the database object is there and its file exists on disk, so a trace
        // may read "DATABASES prices 1 measures 0 failed".
        auto exists = [](const std::shared_ptr<CDaoDatabaseEx>& db) {
            return db && std::filesystem::exists(db->m_strPath) ? "1" : "0";
        };
        ShellTrace(std::string("DATABASES prices ") + exists(app->m_pPriceDb) + " measures " +
                   exists(app->m_pMeasureDb) + (ok ? " ok" : " failed"));
        return ok;
    };
}
