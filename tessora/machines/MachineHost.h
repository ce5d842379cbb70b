// What the machines need of the windows around them, as replaceable
// functions: the wait dialogs, the main window's timers, waiting while the
// window stays alive, and the machine dialogs by class name. The shell side
// (MachineHooks.cpp) installs the real ones; without them a wait is a
// plain sleep and a dialog answers Cancel, so the drivers run in tests
// without a display.
#pragma once

#include "tessora/machines/MachineOwner.h"

#include "platform/wintypes.h"

#include <functional>
#include <map>
#include <string>

class CMachine;

// Values a machine dialog takes and gives back (each dialog reads the
// fields it knows).
struct MachineDialogArgs {
    CMachine* machine = nullptr; // the machine the dialog acts on
    MachineOwner owner;          // the page or dialog it opens over
    // CMachineChoiceDlg
    std::string message;
    int colGroup = -1;
    bool dispensersOnly = false;
    // CAgitationDlg
    int agitDuration = 60; // s, 5 to 3600
    int agitInterval = 60; // min, 0 to 1440
    int recDuration = 60;  // s
    int recInterval = 60;  // min
    bool agitEnabled = true;
    bool recEnabled = true;
    // CCanCountDlg: the number of cans, 1 to 100
    int cans = 1;
};

struct MachineHost {
    // Wait dialogs: range -1 a plain one, else a progress bar 0..range.
    // The handle goes back to the other calls; null is accepted.
    std::function<void*(int range)> beginWait;
    std::function<void(void* dlg, int pos)> setWaitPos;
    std::function<void(void* dlg, const std::string& text)> setWaitText;
    std::function<void(void* dlg)> endWait;
    // Waits ms milliseconds, the windows kept alive meanwhile.
    std::function<void(int ms)> sleep;
    // Arms the main window's timers 2040, 2042 and 2047 (seconds).
    std::function<void(int agit, int ric, int post)> armTimers;
    // Sets (ms) or kills one of the main window's timers, for drivers that
    // run their own cycles on them.
    std::function<void(UINT id, UINT ms)> setTimer;
    std::function<void(UINT id)> killTimer;
    // Runs `work` on a worker thread under the cancellable wait dialog and
    // gives the result it returns. The worker asks `active` (false once
    // the operator cancelled) and shows progress through `text`. Without a
    // runner the work runs on the calling thread and is never cancelled.
    using CancellableWork =
        std::function<int(const std::function<bool()>& active, const std::function<void(const std::string&)>& text)>;
    std::function<int(const CancellableWork& work)> cancelWait;
    // Posts WM_USER+9 to the main window (wParam the machine); false when
    // there is no main window to post to.
    std::function<bool(WPARAM wParam, LPARAM lParam)> postMachineMessage;
    // Enables the main window and brings it to the front.
    std::function<void()> raiseMain;
    // Enables or disables the main window; answers whether it was enabled.
    std::function<bool(bool enable)> enableMain;
    // Dialog runners by class name (CInsertCanDlg, CInitCountdownDlg,
    // CShelfDlg, CAgitationDlg, CMachineChoiceDlg); each gives the
    // dialog's result.
    std::map<std::string, std::function<int(MachineDialogArgs&)>> dialogs;
};

MachineHost& Host();

// The wait dialog for the length of a scope.
class CMachineWait {
public:
    explicit CMachineWait(int range);
    ~CMachineWait();
    CMachineWait(const CMachineWait&) = delete;
    CMachineWait& operator=(const CMachineWait&) = delete;
    void SetPos(int pos);
    void SetText(const std::string& text);

private:
    void* m_dlg = nullptr;
};

void MachineSleep(int ms);

// The main window disabled for the length of a scope (a machine dialogue
// that keeps the event loop running), and put back as it was.
class CMainDisabled {
public:
    CMainDisabled();
    ~CMainDisabled();
    CMainDisabled(const CMainDisabled&) = delete;
    CMainDisabled& operator=(const CMainDisabled&) = delete;

private:
    bool m_wasEnabled = true;
};
// Runs the work through Host().cancelWait (see there).
int RunCancellable(const MachineHost::CancellableWork& work);

// Runs a machine dialog through the modal seam (plat::DoModal): a test
// script answers without it; otherwise the installed runner shows it.
// IDCANCEL when no runner is installed.
int RunMachineDialog(const std::string& dialogClass, MachineDialogArgs& args);
