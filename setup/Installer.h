// The installation worker: the thread that runs the steps or the backup,
// with the checkpoint the wizard pauses and cancels.
#pragma once

#include "setup/StepContext.h"

#include <atomic>
#include <thread>

class CInstaller {
public:
    CInstaller() = default;
    ~CInstaller(); // waits for the worker
    CInstaller(const CInstaller&) = delete;
    CInstaller& operator=(const CInstaller&) = delete;

    bool StartSetup(ISetupPage* page);
    bool StartBackup(ISetupPage* page);
    void Pause(bool pause) { m_Step.Pause(pause); }
    void Cancel() { m_Step.Cancel(); }
    bool IsBusy() const { return m_Busy; }

    // The bodies, run on the worker.
    static void SetupThreadProc(CInstaller* installer);
    static void BackupThreadProc(CInstaller* installer);

private:
    bool Start(ISetupPage* page, void (*proc)(CInstaller*));

    std::thread m_Thread;
    std::atomic<bool> m_Busy{false};
    CStepContext m_Step;
};
