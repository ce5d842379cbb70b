// COperation: runs a worker procedure on its own thread, with a cancel
// event, reporting to a window only through posted messages.
#pragma once

#include "platform/qt/wnd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Messages a worker sends to its dialog.
constexpr UINT WM_OPERATION_DONE = WM_USER;         // wParam the result
constexpr UINT WM_OPERATION_TEXT = WM_USER + 0x101; // the receiver calls TakeProgressText

class COperation {
public:
    using Proc = std::function<void(COperation*)>;

    COperation() = default;
    ~COperation(); // waits for the worker
    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;

    // Starts the worker once; false when there is no procedure or a worker
    // of this operation still runs.
    bool Start(Proc proc, std::uintptr_t value1, std::uintptr_t value2, CWnd* wnd);
    void Cancel() { m_evCancel = true; }
    BOOL IsActive() const { return !m_evCancel; }
    // Waits for the worker to end.
    void Join();

    // Worker side: the progress text (control 1145) and the final result,
    // both delivered on the window's thread; nothing when the window is gone.
    void SetProgressText(const std::string& text);
    void PostResult(int result);
    // Window side, on WM_OPERATION_TEXT: the latest progress text. The text
    // stays with the operation, so none is lost when the window has gone.
    std::string TakeProgressText();

    // Starts the command line (split into words, no shell) and waits for its
    // end; 0, or -10 after "Can't run %s" when it cannot be started.
    int RunProgramAndWait(const char* commandLine);

    CWnd* m_pWnd = nullptr;
    std::uintptr_t m_param1 = 0;
    std::uintptr_t m_param2 = 0;

private:
    std::thread m_thread;
    std::atomic<bool> m_evCancel{false};
    std::mutex m_textMutex;
    std::string m_progressText;
};
