/*
 * Sets a step's page out and holds the pause and cancel flags a worker waits on, both guarded by
 * one mutex.
 */
#include "setup/StepContext.h"

ISetupPage* CStepContext::Begin(const StepLook& look)
{
    if (!m_Page)
        return nullptr;
    m_Page->SetStatus("");
    if (look.upper >= 0)
        m_Page->SetRange(0, look.upper);
    if (look.pos >= 0)
        m_Page->SetPos(look.pos);
    m_Page->ShowStatus(look.status);
    m_Page->ShowProgress(look.progress);
    return m_Page;
}

void CStepContext::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Run = !pause;
    m_Changed.notify_all();
}

void CStepContext::Cancel()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cancelled = true;
    m_Changed.notify_all();
}

bool CStepContext::CanContinue()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Cancelling ends the wait even while paused, so a paused worker can still stop.
    m_Changed.wait(lock, [this] { return m_Cancelled || m_Run; });
    return !m_Cancelled;
}
