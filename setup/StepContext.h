// What a step of the installation needs of the worker that runs it: the
// page it reports to and the checkpoint between its pieces of work.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

// What a worker does to its wizard page. The wizard's relay
// (WorkerReport.h) queues each call to the page's thread; tests record them.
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

// How a step sets its page out when it begins: the bar's range 0 to `upper`
// and its position `pos`, each only where given (not negative), and the
// status line and the bar shown or hidden.
struct StepLook {
    int upper = -1;
    int pos = -1;
    bool status = true;
    bool progress = true;
};

class CStepContext {
public:
    explicit CStepContext(ISetupPage* page = nullptr) : m_Page(page) {}
    CStepContext(const CStepContext&) = delete;
    CStepContext& operator=(const CStepContext&) = delete;

    ISetupPage* Page() const { return m_Page; }
    void SetPage(ISetupPage* page) { m_Page = page; }
    // The page set out for a step, its status cleared; null when the step
    // runs without one (it then does nothing).
    ISetupPage* Begin(const StepLook& look);
    void Pause(bool pause);
    void Cancel();
    // The checkpoint: blocks while paused; false once cancelled.
    bool CanContinue();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Run = true;        // manual-reset, created signalled
    bool m_Cancelled = false; // manual-reset, created not signalled
    ISetupPage* m_Page = nullptr;
};
