/*
 * Moves bytes between a pseudo-terminal and a simulated device, with one background thread that
 * polls the master end and passes what it reads to a callback. QueuedPty keeps answers sorted by
 * due time and sends them from the hook that runs before each poll, so input is still read while
 * answers wait. InlinePty sleeps out each delay on the calling thread, so a reply to input holds
 * up further reading until it is out.
 */
#include "sim/common/PtyServer.h"

#include <poll.h>
#include <unistd.h>

namespace sim {

PtyServer::~PtyServer()
{
    Stop();
}

bool PtyServer::Start(Chunk onBytes, std::string* error, int pollMs, std::function<void()> beforeWait)
{
    auto pty = plat::serial::OpenPseudoTerminal(error);
    if (!pty)
        return false;
    // Run reads these fields without a lock, so they are set before the thread exists.
    pty_ = *pty;
    onBytes_ = std::move(onBytes);
    beforeWait_ = std::move(beforeWait);
    pollMs_ = pollMs;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PtyServer::Stop()
{
    stop_ = true;
    // The join comes before the close, so Run cannot poll a descriptor that is already closed.
    if (thread_.joinable())
        thread_.join();
    plat::serial::ClosePseudoTerminal(pty_);
}

void PtyServer::Write(const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t k = ::write(pty_.master, p + done, n - done);
        if (k <= 0)
            return;
        done += size_t(k);
    }
}

void PtyServer::Run()
{
    const int fd = pty_.master;
    BYTE buf[512];
    while (!stop_) {
        if (beforeWait_)
            beforeWait_();
        pollfd p{fd, POLLIN, 0};
        // A timeout returns to the top of the loop, which is where stop_ is noticed and
        // beforeWait_ gets its next turn.
        if (::poll(&p, 1, pollMs_) <= 0)
            continue;
        const ssize_t k = ::read(fd, buf, sizeof buf);
        if (k > 0)
            onBytes_(buf, size_t(k));
    }
}

// -- Answers in order of their time ------------------------------------------

bool QueuedPty::Start(std::string* error)
{
    due_.clear();
    const TimedOutput out = [this](const std::string& b, plat::serial::Millis delay) {
        // A multimap keeps entries with equal times in the order they were added, so pieces due
        // together are not swapped.
        due_.emplace(Clock::now() + std::chrono::milliseconds(delay), b);
    };
    return server_.Start([this, out](const BYTE* data, size_t n) { feed_(data, n, out); }, error, 20,
                         [this] { SendDue(); });
}

void QueuedPty::SendDue()
{
    while (!due_.empty() && due_.begin()->first <= Clock::now()) {
        const std::string& b = due_.begin()->second;
        server_.Write(b.data(), b.size());
        due_.erase(due_.begin());
    }
}

// -- Answers at once ---------------------------------------------------------

bool InlinePty::Start(std::string* error)
{
    return server_.Start(
        [this](const BYTE* data, size_t n) {
            slept_ = 0;
            feed_(data, n, [this](const std::string& b, plat::serial::Millis d) { Write(b, d); });
        },
        error, 50);
}

void InlinePty::Unasked(const std::function<void(const TimedOutput& out)>& send)
{
    slept_ = 0;
    send([this](const std::string& b, plat::serial::Millis d) { Write(b, d); });
}

void InlinePty::Write(const std::string& b, plat::serial::Millis delay)
{
    // Delays count from the start of the answer; pieces come in order.
    if (delay > slept_) {
        // Pieces with delays 100, 250 and 250 sleep 100 ms, then 150 ms, then not at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay - slept_));
        slept_ = delay;
    }
    server_.Write(b.data(), b.size());
}

} // namespace sim
