// The worker's control block, the page it reports to and the file list entry.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// What a worker does to its wizard page. The Qt pages forward each call to
// their own thread; tests record them.
class ISetupPage {
public:
    virtual ~ISetupPage() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void ShowStatus(bool show) = 0;
    virtual void ShowProgress(bool show) = 0;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void OffsetPos(int delta) = 0;
    // Step 1 to 4 drawn as the running step, or back to its normal look.
    virtual void SetStepLook(int step, bool running) = 0;
    // The window that owns message boxes (a QWidget*), or null.
    virtual void* Window() = 0;
    // The worker's end (WM_USER with wParam 1 or 0).
    virtual void PostDone(bool success) = 0;
};

class CInstaller {
public:
    CInstaller() = default;
    ~CInstaller(); // waits for the worker
    CInstaller(const CInstaller&) = delete;
    CInstaller& operator=(const CInstaller&) = delete;

    bool StartSetup(ISetupPage* page);
    bool StartBackup(ISetupPage* page);
    void Pause(bool pause);
    void Cancel();
    // The checkpoint: blocks while paused; false once cancelled.
    bool CanContinue();
    bool IsBusy() const { return m_Busy; }
    ISetupPage* Page() const { return m_Page; }
    // The page a step reports to when it runs outside a worker.
    void SetPage(ISetupPage* page) { m_Page = page; }

    // The bodies, run on the worker (tests call them directly).
    static void SetupThreadProc(CInstaller* installer);
    static void BackupThreadProc(CInstaller* installer);

private:
    bool Start(ISetupPage* page, void (*proc)(CInstaller*));

    std::thread m_Thread;
    std::atomic<bool> m_Busy{false};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Run = true;        // manual-reset, created signalled
    bool m_Cancelled = false; // manual-reset, created not signalled
    ISetupPage* m_Page = nullptr;

    friend class InstallerTestAccess;
};

constexpr std::uint32_t ENTRY_DIRECTORY = 0x10;

class CSetupFile {
public:
    std::string m_Name;
    std::int64_t m_WriteTime = 0; // seconds
    std::uint32_t m_Attributes = 0;
    std::uint32_t m_Size = 0;     // low 32 bits
    std::string m_RelativeFolder; // from the current source folder, with "/" (empty at the top)
    std::string m_TargetFolder;   // empty for a directory section's own entry
    int m_Flags = 0;

    bool IsFolder() const { return m_Attributes & ENTRY_DIRECTORY; }
    bool FindSource(const std::string& part1, const std::string& part2, const std::string& name);
};
