/*
 * Runs one procedure on its own thread and brings its progress and result to a window as posted
 * messages. The text itself waits in a member under a mutex, and the message only tells the window
 * to fetch it. Cancelling just sets a flag, so the procedure has to poll IsActive and return by
 * itself.
 */
#include "tessora/shell/Operation.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <cstdio>

COperation::~COperation()
{
    Join();
}

bool COperation::Start(Proc proc, std::uintptr_t value1, std::uintptr_t value2, CWnd* wnd)
{
    // A thread stays joinable after its procedure has returned, so another Start needs a Join
    // first.
    if (!proc || m_thread.joinable())
        return false;
    // Set before the thread is created, so the worker can read them without a lock.
    m_param1 = value1;
    m_param2 = value2;
    m_pWnd = wnd;
    m_thread = std::thread([this, proc] {
        // An exception that left the thread function would end the whole program; here it becomes
        // result -1.
        try {
            proc(this);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Tessora: worker failed: %s\n", e.what());
            PostResult(-1);
        } catch (...) {
            std::fprintf(stderr, "Tessora: worker failed\n");
            PostResult(-1);
        }
    });
    return true;
}

void COperation::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void COperation::SetProgressText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_progressText = text;
    }
    CWnd::PostTo(m_pWnd, WM_OPERATION_TEXT, 0, 0);
}

std::string COperation::TakeProgressText()
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_progressText;
}

void COperation::PostResult(int result)
{
    CWnd::PostTo(m_pWnd, WM_OPERATION_DONE, WPARAM(result), 0);
}

int COperation::RunProgramAndWait(const char* commandLine)
{
    std::string line = commandLine ? commandLine : "";
    std::vector<std::string> words = plat::SplitCommandLine(line);
    plat::Process proc;
    if (words.empty() || !proc.Start(plat::MapWindowsPath(words.front()), {words.begin() + 1, words.end()})) {
        char text[1100];
        std::snprintf(text, sizeof text, "Can't run %s", line.c_str());
        plat::MessageBox(text, {}, MB_OK);
        return -10;
    }
    // The program's exit status is not looked at: 0 means only that it was started and waited for.
    proc.Wait(-1);
    return 0;
}
