/*
 * Gives balances their common ground: the operations here answer 3 until a derived class overrides
 * them, and readings travel from a worker thread to the sink on the application's thread.
 * BeginReadings stores the sink and raises the generation, PostReading queues a delivery stamped
 * with that generation, and EndReadings clears the sink and raises it again. A delivery whose
 * stamp no longer matches is dropped.
 */
#include "tessora/machines/Balance.h"

#include "tessora/core/TextUtils.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

struct CBalance::Relay {
    std::mutex mutex;
    ReadingSink sink;
    unsigned generation = 0;
};

CBalance::CBalance() : m_relay(std::make_shared<Relay>()) {}

CBalance::~CBalance()
{
    EndReadings();
}

void CBalance::SetDefaultSettings() {}

int CBalance::Open(BOOL overlapped)
{
    return CSerialComm::Open(overlapped);
}

void CBalance::Close()
{
    CSerialComm::Close();
}

void CBalance::LoadSettings(const char* file, const char* section)
{
    CSerialComm::LoadSettings(file, section);
    char buf[64] = {};
    GetPrivateProfileString(section, "Precision", "0.1", buf, sizeof buf, file);
    const double p = StrToDouble(buf);
    // Text that yields infinity or NaN falls back to the same 0.1 as a missing key.
    m_dPrecision = std::isfinite(p) ? p : 0.1;
}

int CBalance::Identify(int)
{
    return 3;
}
int CBalance::Configure(int)
{
    return 3;
}
int CBalance::Zero()
{
    return 3;
}
int CBalance::Tare()
{
    return 3;
}
int CBalance::ReadWeight(double*, BOOL)
{
    return 3;
}
int CBalance::StartRepeat(ReadingSink)
{
    return 3;
}
int CBalance::StopRepeat(double*)
{
    return 3;
}
BOOL CBalance::IsRepeating()
{
    return FALSE;
}

LPARAM CBalance::Milligrams(double grams)
{
    // 12.3456 g gives 12345. Infinity and NaN become 0, and the clamp bounds the value before it
    // is converted to an integer.
    const double mg = grams * 1000.0;
    if (!std::isfinite(mg))
        return 0;
    // Truncated toward zero, as the pages expect.
    return LPARAM(std::trunc(std::clamp(mg, -9.0e15, 9.0e15)));
}

void CBalance::BeginReadings(ReadingSink sink)
{
    std::lock_guard lock(m_relay->mutex);
    m_relay->sink = std::move(sink);
    ++m_relay->generation;
}

void CBalance::EndReadings()
{
    std::lock_guard lock(m_relay->mutex);
    m_relay->sink = nullptr;
    ++m_relay->generation;
}

void CBalance::PostReading(WPARAM kind, LPARAM value)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    unsigned generation;
    {
        std::lock_guard lock(m_relay->mutex);
        if (!m_relay->sink)
            return;
        generation = m_relay->generation;
    }
    // The queued call owns a share of the relay, so it can still take the mutex and compare
    // generations after the balance is destroyed.
    std::shared_ptr<Relay> relay = m_relay;
    QMetaObject::invokeMethod(
        app,
        [relay, generation, kind, value] {
            ReadingSink sink;
            {
                std::lock_guard lock(relay->mutex);
                if (relay->generation != generation)
                    return; // the repeat stopped (or restarted) meanwhile
                sink = relay->sink;
            }
            // Called with the mutex released, so a sink may start or stop a repeat, which locks it
            // again, without deadlock.
            if (sink)
                sink(kind, value);
        },
        Qt::QueuedConnection);
}
