/*
 * Passes waits, sleeps, dialogs and cancellable work to the optional hooks of one shared host
 * object. Each hook is tested before use, so driver code can call these helpers whether or not a
 * user interface has filled them in.
 */
#include "tessora/machines/MachineHost.h"

#include "platform/prompt.h"

#include <chrono>
#include <thread>

MachineHost& Host()
{
    static MachineHost host;
    return host;
}

CMachineWait::CMachineWait(int range)
{
    if (Host().beginWait)
        m_dlg = Host().beginWait(range);
}

CMachineWait::~CMachineWait()
{
    if (Host().endWait)
        Host().endWait(m_dlg);
}

void CMachineWait::SetPos(int pos)
{
    if (Host().setWaitPos)
        Host().setWaitPos(m_dlg, pos);
}

void CMachineWait::SetText(const std::string& text)
{
    if (Host().setWaitText)
        Host().setWaitText(m_dlg, text);
}

void MachineSleep(int ms)
{
    if (Host().sleep)
        Host().sleep(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int RunMachineDialog(const std::string& dialogClass, MachineDialogArgs& args)
{
    return plat::DoModal(
        dialogClass,
        [&]() -> int {
            auto it = Host().dialogs.find(dialogClass);
            // An unknown class or an empty handler answers IDCANCEL, so the caller sees a
            // cancelled dialog.
            return it != Host().dialogs.end() && it->second ? it->second(args) : IDCANCEL;
        },
        args.owner.PromptParent());
}

CMainDisabled::CMainDisabled()
{
    if (Host().enableMain)
        m_wasEnabled = Host().enableMain(false);
}

CMainDisabled::~CMainDisabled()
{
    // Enables only if the constructor's call returned true, so a nested object that got false
    // leaves the window to the outer one.
    if (Host().enableMain && m_wasEnabled)
        Host().enableMain(true);
}

int RunCancellable(const MachineHost::CancellableWork& work)
{
    if (Host().cancelWait)
        return Host().cancelWait(work);
    return work([] { return true; }, [](const std::string&) {});
}
