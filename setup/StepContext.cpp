#include "setup/StepContext.h"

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
    m_Changed.wait(lock, [this] { return m_Cancelled || m_Run; });
    return !m_Cancelled;
}
