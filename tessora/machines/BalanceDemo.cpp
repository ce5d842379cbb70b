/*
 * Simulates a balance whose weight follows the keys held down. An event filter on the application
 * records pressed keys, and while a repeat runs a thread turns them into a new weight ten times a
 * second or so and posts it through the base class. The weight is atomic because the thread
 * changes it while the user interface may read or zero it.
 */
#include "tessora/machines/BalanceDemo.h"

#include "tessora/machines/MachineFactory.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <chrono>
#include <mutex>
#include <set>
#include <utility>

TESSORA_REGISTER_MACHINE("DEMOBALANCE", []() -> CMachine* { return static_cast<CMachine*>(new CBalanceDemo); });

namespace {

// The keys held in the application, seen through an event filter while a
// simulation runs.
class KeyWatch : public QObject {
public:
    bool Held(int key)
    {
        // The filter changes the set on the application's thread while the simulation thread asks,
        // hence the lock.
        std::lock_guard lock(m_mutex);
        return m_keys.count(key) != 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Auto-repeat events are ignored, so a held key stays in the set until its real
            // release.
            if (!k->isAutoRepeat()) {
                std::lock_guard lock(m_mutex);
                if (e->type() == QEvent::KeyPress)
                    m_keys.insert(k->key());
                else
                    m_keys.erase(k->key());
            }
        }
        // False lets the event go on to its usual receiver.
        return false;
    }

private:
    std::mutex m_mutex;
    std::set<int> m_keys;
};

KeyWatch* Watch()
{
    static KeyWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new KeyWatch;
        // Qt requires an event filter to live in the same thread as the object it watches.
        watch->moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    return watch;
}

std::function<bool(int)>& Probe()
{
    static std::function<bool(int)> probe;
    return probe;
}

bool Held(int key)
{
    // A probe set through SetKeyProbe replaces the event filter entirely.
    if (Probe())
        return Probe()(key);
    KeyWatch* w = Watch();
    return w && w->Held(key);
}

} // namespace

CBalanceDemo::CBalanceDemo() = default;

CBalanceDemo::~CBalanceDemo()
{
    // Simulate uses this object's members, and destroying a std::thread that is still joinable
    // ends the program.
    if (IsRepeating() || m_thread.joinable())
        StopRepeat(nullptr);
}

void CBalanceDemo::SetKeyProbe(std::function<bool(int key)> probe)
{
    Probe() = std::move(probe);
}

int CBalanceDemo::Zero()
{
    m_dWeight = 0.0;
    return 0;
}

int CBalanceDemo::Tare()
{
    m_dWeight = 0.0;
    return 0;
}

int CBalanceDemo::Initialise()
{
    m_dWeight = 0.0;
    return 0;
}

int CBalanceDemo::ReadWeight(double* grams, BOOL)
{
    if (grams)
        *grams = m_dWeight;
    return 0;
}

double CBalanceDemo::Step(double weight) const
{
    static const struct {
        int key;
        double grams;
    } steps[] = {{Qt::Key_Insert, 100}, {Qt::Key_Home, 10},     {Qt::Key_PageUp, 1}, {Qt::Key_Up, 0.1},
                 {Qt::Key_Down, -0.1},  {Qt::Key_PageDown, -1}, {Qt::Key_End, -10}};
    // Only the first held key in table order counts: Home with Up adds 10, not 10.1. Delete is
    // tested apart, so Insert with Delete cancels out.
    for (const auto& s : steps) {
        if (Held(s.key)) {
            weight += s.grams;
            break;
        }
    }
    if (Held(Qt::Key_Delete))
        weight -= 100;
    return weight;
}

int CBalanceDemo::StartRepeat(ReadingSink sink)
{
    if (IsRepeating() || m_thread.joinable())
        StopRepeat(nullptr);
    Watch(); // on the user-interface thread, before the thread reads keys
    BeginReadings(std::move(sink));
    m_bRepeating = true;
    try {
        m_thread = std::thread([this] { Simulate(); });
    } catch (...) {
        m_bRepeating = false;
        EndReadings();
        return 1;
    }
    return 0;
}

void CBalanceDemo::Simulate()
{
    while (m_bRepeating) {
        const double before = m_dWeight;
        const double after = Step(before);
        m_dWeight = after;
        // From 0 g with Up held, the step gives 0.1 and posts 100 as not stable; once the key is
        // released the weight repeats and is posted as stable.
        PostReading(after == before ? kStable : kUnstable, Milligrams(after));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int CBalanceDemo::StopRepeat(double* weight)
{
    // The flag goes first so the join can finish, after the current 100 ms pause at most. Only
    // then is the sink dropped and the weight read, when the thread can no longer change it.
    m_bRepeating = false;
    if (m_thread.joinable())
        m_thread.join();
    EndReadings();
    if (weight)
        *weight = m_dWeight;
    return 0;
}
