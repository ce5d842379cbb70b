// Serving a simulated device on a pseudo-terminal: the terminal, the thread
// that reads what the host writes, and the ways answers go back. The
// simulators keep their protocols; only this plumbing is shared.
#pragma once

#include "platform/serial.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace sim {

// Bytes for the host and their delay, as the line simulators answer.
using TimedOutput = std::function<void(const std::string& bytes, plat::serial::Millis delay)>;

// A pseudo-terminal read from a thread of its own: every chunk the host
// writes goes to `onBytes`; `beforeWait` (if any) runs on each turn of the
// loop before it waits up to `pollMs` for more.
class PtyServer {
public:
    using Chunk = std::function<void(const BYTE* data, size_t n)>;
    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Start(Chunk onBytes, std::string* error = nullptr, int pollMs = 50, std::function<void()> beforeWait = {});
    void Stop();
    const std::string& Path() const { return pty_.slavePath; }
    // Writes all of the bytes to the host; stops at the first failure.
    void Write(const void* data, size_t n);

private:
    void Run();
    Chunk onBytes_;
    std::function<void()> beforeWait_;
    int pollMs_ = 50;
    plat::serial::PseudoTerminal pty_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Serves a device whose answers wait for their time in order: a motion's
// busy lines go out while the next command can already be read.
class QueuedPty {
public:
    using Feed = std::function<void(const BYTE* data, size_t n, const TimedOutput& out)>;
    explicit QueuedPty(Feed feed) : feed_(std::move(feed)) {}
    bool Start(std::string* error = nullptr);
    void Stop() { server_.Stop(); }
    const std::string& Path() const { return server_.Path(); }

private:
    using Clock = std::chrono::steady_clock;
    void SendDue();
    Feed feed_;
    std::multimap<Clock::time_point, std::string> due_; // the server's thread only
    PtyServer server_;                                  // last: stops before the queue goes
};

// Serves a device that answers at once, one reply after another: each
// delay counts from the start of the answer to the host's last bytes.
class InlinePty {
public:
    using Feed = std::function<void(const BYTE* data, size_t n, const TimedOutput& out)>;
    explicit InlinePty(Feed feed) : feed_(std::move(feed)) {}
    bool Start(std::string* error = nullptr);
    void Stop() { server_.Stop(); }
    const std::string& Path() const { return server_.Path(); }
    // Sends bytes the device writes unasked (a button pressed), as an answer.
    void Unasked(const std::function<void(const TimedOutput& out)>& send);

private:
    void Write(const std::string& bytes, plat::serial::Millis delay);
    Feed feed_;
    std::atomic<plat::serial::Millis> slept_{0};
    PtyServer server_;
};

} // namespace sim
