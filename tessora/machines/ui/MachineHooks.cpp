/*
 * Fills two callback tables: Host, through which machines reach wait dialogs, timers, the main
 * window and their own dialogs, and Hooks, through which the shell loads, opens, ticks and closes
 * the machines. The callbacks look up the application and the shell when they are called, so a
 * static initialiser can install them early. LoadMachines creates the objects from the configured
 * list; the later hooks visit them with ForEachMachine.
 */
#include "tessora/machines/ui/MachineHooks.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/ui/AgitationDlg.h"
#include "tessora/machines/ui/GravDispenseDlg.h"
#include "tessora/machines/ui/InitCountdownDlg.h"
#include "tessora/machines/ui/InsertCanDlg.h"
#include "tessora/machines/ui/MachineChoiceDlg.h"
#include "tessora/machines/ui/ShelfDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/prompt.h"
#include "platform/qt/wnd.h"

#include <QTimer>

namespace {

// Entries without an object are skipped, so callers need no null test.
void ForEachMachine(const std::function<void(CMachine&)>& fn)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    for (int i = 0; i < app->m_Machines.Size(); ++i)
        if (CMachine* m = app->m_Machines[i].object)
            fn(*m);
}

// Serves as the deleter of the pointers MakeMachine returns.
void DeleteMachine(CMachine* m)
{
    delete m;
}

MachinePtr MakeMachine(ConfiguredMachine& entry)
{
    MachinePtr p(CreateMachine(entry.kind.c_str()), &DeleteMachine);
    if (p) {
        // Configure comes first, then the entry's two flags are overwritten with the object's own
        // answers. If no object was created, the flags keep their values.
        p->Configure(entry);
        entry.dispenser = p->IsDispenser() != FALSE;
        entry.balance = p->IsBalance() != FALSE;
    }
    return p;
}

void LoadMachines()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    app->m_Machines.MakeObjects(MakeMachine, app->Settings(), [app](const std::string& t) {
        app->LogDataProblem(t);
        ShellTrace("MACHINES " + t);
    });
    std::string kinds;
    // The balance flag wins: an entry with both flags is traced as a balance. A balance A and a
    // dispenser B give "A(balance) B(dispenser)".
    for (const auto& m : app->m_Machines)
        kinds += (kinds.empty() ? "" : " ") + m.kind + (m.balance ? "(balance)" : m.dispenser ? "(dispenser)" : "");
    ShellTrace("MACHINES loaded " + kinds);
}

// What the host's opaque wait handle points to. The shell's calls take the address of dlg, so it
// needs a place that lasts from beginWait to endWait.
struct WaitHandle {
    CWaitDlg* dlg = nullptr;
};

void InstallHost()
{
    MachineHost& h = Host();
    // The handle is non-null even without a shell, with dlg null; it must go to endWait to be
    // freed.
    h.beginWait = [](int range) -> void* {
        auto* w = new WaitHandle;
        if (CTessoraShell* shell = TheShell())
            w->dlg = shell->BeginWaitDlg(range, FALSE, FALSE);
        return w;
    };
    h.setWaitPos = [](void* handle, int pos) {
        auto* w = static_cast<WaitHandle*>(handle);
        if (w && w->dlg && TheShell())
            TheShell()->SetWaitPos(&w->dlg, pos, nullptr);
    };
    h.setWaitText = [](void* handle, const std::string& text) {
        auto* w = static_cast<WaitHandle*>(handle);
        if (w && w->dlg && TheShell())
            TheShell()->SetWaitText(&w->dlg, text.c_str());
    };
    // Accepts null. The handle is deleted even when no dialog was shown, and is invalid
    // afterwards.
    h.endWait = [](void* handle) {
        auto* w = static_cast<WaitHandle*>(handle);
        if (!w)
            return;
        if (w->dlg && TheShell())
            TheShell()->EndWaitDlg(&w->dlg);
        delete w;
    };
    // Blocks the caller but not the event loop, so other handlers can run before it returns. Zero
    // or less returns at once.
    h.sleep = [](int ms) {
        if (ms <= 0)
            return;
        // The windows stay alive (the wait dialog paints) while the machine
        // works.
        bool done = false;
        QTimer t;
        t.setSingleShot(true);
        QObject::connect(&t, &QTimer::timeout, [&done] { done = true; });
        t.start(ms);
        plat::RunMessageLoop([&done] { return done; });
    };
    h.armTimers = [](int agit, int ric, int post) {
        CTessoraShell* shell = TheShell();
        CMainW* main = shell ? shell->MainWindow() : nullptr;
        if (!main)
            return;
        // The arguments are seconds. Clamping comes before the cast because -1 as UINT would
        // become a huge interval; 5 gives 5000 ms and -1 gives 0.
        main->SetTimer(2040, UINT(std::max(agit, 0)) * 1000);
        main->SetTimer(2042, UINT(std::max(ric, 0)) * 1000);
        main->SetTimer(2047, UINT(std::max(post, 0)) * 1000);
    };
    h.setTimer = [](UINT id, UINT ms) {
        CTessoraShell* shell = TheShell();
        if (CMainW* main = shell ? shell->MainWindow() : nullptr)
            main->SetTimer(id, ms);
    };
    h.killTimer = [](UINT id) {
        CTessoraShell* shell = TheShell();
        if (CMainW* main = shell ? shell->MainWindow() : nullptr)
            main->KillTimer(id);
    };
    h.cancelWait = [](const MachineHost::CancellableWork& work) {
        CCancelWaitDlg dlg;
        // The work gets a test for whether the operation is still active and a way to show
        // progress; its return value is posted as the operation's result.
        dlg.m_proc = [&work](COperation* op) {
            int r = work([op] { return op->IsActive() != FALSE; },
                         [op](const std::string& text) { op->SetProgressText(text); });
            op->PostResult(r);
        };
        return dlg.DoModal();
    };
    h.postMachineMessage = [](WPARAM wParam, LPARAM lParam) {
        CTessoraShell* shell = TheShell();
        CMainW* main = shell ? shell->MainWindow() : nullptr;
        return main && main->PostMessage(WM_USER_MACHINE, wParam, lParam);
    };
    h.raiseMain = [] {
        CTessoraShell* shell = TheShell();
        if (CMainW* main = shell ? shell->MainWindow() : nullptr) {
            // A disabled window could not take the activation, so it is enabled first.
            main->setEnabled(true);
            main->raise();
            main->activateWindow();
        }
    };
    // Returns the former state so the caller can restore it; true without a main window.
    h.enableMain = [](bool enable) {
        CTessoraShell* shell = TheShell();
        CMainW* main = shell ? shell->MainWindow() : nullptr;
        if (!main)
            return true;
        bool was = main->isEnabled();
        main->setEnabled(enable);
        return was;
    };
    auto parent = [](MachineDialogArgs& a) -> QWidget* {
        if (a.owner)
            return a.owner.Window();
        CTessoraShell* shell = TheShell();
        return shell ? shell->MainWindow() : nullptr;
    };
    auto current = [](MachineDialogArgs& a) -> CMachine* {
        return a.machine ? a.machine : (TheApp() ? TheApp()->GetCurrentMachine() : nullptr);
    };
    // These lambdas capture by copy because parent and current are locals of InstallHost, which
    // has returned by the time a dialog is asked for.
    h.dialogs["CInsertCanDlg"] = [=](MachineDialogArgs& a) {
        CInsertCanDlg dlg(current(a), parent(a));
        return dlg.exec();
    };
    h.dialogs["CInitCountdownDlg"] = [=](MachineDialogArgs& a) {
        CInitCountdownDlg dlg(parent(a));
        return dlg.exec();
    };
    h.dialogs["CShelfDlg"] = [=](MachineDialogArgs& a) {
        CShelfDlg dlg(current(a), parent(a));
        return dlg.exec();
    };
    h.dialogs["CAgitationDlg"] = [=](MachineDialogArgs& a) {
        CAgitationDlg dlg(a, parent(a));
        int r = dlg.exec();
        // The edited values are copied back to the caller's arguments only on OK.
        if (r == IDOK)
            a = dlg.m_values;
        return r;
    };
    h.dialogs["CMachineChoiceDlg"] = [=](MachineDialogArgs& a) {
        CMachineChoiceDlg dlg(a, parent(a));
        return dlg.exec() == IDOK ? IDOK : IDCANCEL;
    };
    // The METTLERFAST balance's dispense (its request holds what to weigh).
    h.dialogs["CGravDispenseDlg"] = [=](MachineDialogArgs& a) { return RunGravDispenseDlg(parent(a)); };
}

} // namespace

void InstallMachineHooks()
{
    InstallHost();
    ShellHooks& h = Hooks();
    h.loadMachines = LoadMachines;
    h.openMachines = [](CMainW*) {
        int n = 0;
        ForEachMachine([&n](CMachine& m) {
            m.Open();
            ++n;
        });
        ShellTrace("MACHINES open " + std::to_string(n));
    };
    h.machineTimer = [](CMainW* main, UINT id) {
        int n = 0;
        ForEachMachine([&](CMachine& m) {
            m.OnTimer(main, id);
            ++n;
        });
        ShellTrace("MACHINES tick " + std::to_string(id) + " " + std::to_string(n));
    };
    h.startupDone = [](CMainW*) {
        ForEachMachine([](CMachine& m) { m.OnStartupDone(); });
        ShellTrace("MACHINES startup done");
    };
    h.closeMachines = [](CMainW* main) {
        ForEachMachine([&](CMachine& m) { m.Close(main); });
        ShellTrace("MACHINES close");
    };
    // wParam names the machine: only a machine of the list is called, so a
    // message left from a machine that has gone reaches nobody.
    h.asyncMessage = [](CMainW*, WPARAM wParam, LPARAM lParam) {
        // The address in wParam is compared, never dereferenced.
        ForEachMachine([&](CMachine& m) {
            if (reinterpret_cast<WPARAM>(&m) == wParam)
                m.OnAsyncMessage(wParam, lParam);
        });
    };
}

namespace {
// Runs the installation during static initialisation; the comma expression supplies the value
// true. Another call would just assign the same entries again.
const bool s_installed = (InstallMachineHooks(), true);
}
