/*
 * Polls a condition until it holds or a deadline passes, with the limit stretched by
 * TESSORA_TEST_TIME_SCALE for slow runs.
 */
#include "platform/testing/WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <thread>

namespace plat::test {

double TimeScale()
{
    const char* v = std::getenv("TESSORA_TEST_TIME_SCALE");
    if (!v || !*v)
        return 1.0;
    char* end = nullptr;
    const double f = std::strtod(v, &end);
    // "2.5" is taken; "0.5", "3x" and "2000" fall back to 1.0, so limits never shrink.
    return (end && *end == '\0' && f >= 1.0 && f <= 1000.0) ? f : 1.0;
}

int Scaled(int ms)
{
    return int(double(ms) * TimeScale());
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds ms)
{
    return std::chrono::milliseconds(Scaled(int(ms.count())));
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + Scaled(std::chrono::milliseconds(ms));
    QCoreApplication* app = QCoreApplication::instance();
    // Events are processed only on the application's own thread; elsewhere the loop just sleeps.
    const bool pump = app && app->thread() == QThread::currentThread();
    while (!done()) {
        // Checked after done(), so even a limit of 0 tries the condition once.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace plat::test
