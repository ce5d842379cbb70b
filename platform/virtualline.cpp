/*
 * Simulates a serial line inside the process, on a virtual clock that only reads, waits and sleeps
 * move. Write queues output; Drain and Close deliver it from any thread, while reads, waits and
 * sleeps deliver only for the thread that wrote last. The device answers from inside the delivery
 * through SendToHost, which puts timed bytes into toHost_ for ReadSome. mutex_ guards the state
 * and is released before the device is called; deliverMutex_ keeps queued pieces in order.
 */
#include "platform/virtualline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace plat::serial {

// -- Virtual line ----------------------------------------------------------

VirtualLine::VirtualLine(std::shared_ptr<DeviceEnd> device) : device_(std::move(device)) {}

void VirtualLine::SetDevice(std::shared_ptr<DeviceEnd> device)
{
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

// The device's rate is asked outside the line's lock: a device may hold its
// own lock while it sends.
DWORD VirtualLine::DeviceBaud() const
{
    // The copy keeps the device alive after the lock is released, even if SetDevice replaces it
    // meanwhile.
    std::shared_ptr<DeviceEnd> device;
    {
        std::lock_guard lock(mutex_);
        device = device_;
    }
    return device ? device->Baud() : 0;
}

// Counting can stop at the first byte still due, because SendToHost keeps the times in rising
// order. The caller holds mutex_.
size_t VirtualLine::ArrivedLocked() const
{
    size_t n = 0;
    for (const Pending& p : toHost_) {
        if (p.at > now_)
            break;
        ++n;
    }
    return n;
}

// Fills in time and rate itself, so callers pass 0 for the time. The caller holds mutex_.
void VirtualLine::Record(Event e)
{
    e.at = now_;
    e.baud = dcb_.BaudRate;
    events_.push_back(std::move(e));
}

void VirtualLine::SendToHost(const BYTE* data, size_t n, Millis delay)
{
    const DWORD deviceBaud = DeviceBaud();
    {
        std::lock_guard lock(mutex_);
        if (!open_ || (deviceBaud != 0 && deviceBaud != dcb_.BaudRate))
            return; // nobody listens, or the rates differ: the bytes are lost
        // A negative delay counts as 0, and no byte overtakes an earlier one: with the last byte
        // due at 50, one sent at time 0 with delay 10 is due at 50 too.
        Millis at = now_ + std::max<Millis>(delay, 0);
        if (!toHost_.empty())
            at = std::max(at, toHost_.back().at);
        for (size_t i = 0; i < n; ++i)
            toHost_.push_back({at, data[i]});
    }
    cv_.notify_all();
}

std::vector<VirtualLine::Event> VirtualLine::Events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

void VirtualLine::ClearEvents()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

Dcb VirtualLine::HostSettings() const
{
    std::lock_guard lock(mutex_);
    return dcb_;
}

bool VirtualLine::Dtr() const
{
    std::lock_guard lock(mutex_);
    return dtr_;
}

void VirtualLine::SetModemStatus(DWORD status)
{
    std::lock_guard lock(mutex_);
    modem_ = status;
}

void VirtualLine::SetModemStatusFails(bool fails)
{
    std::lock_guard lock(mutex_);
    modemFails_ = fails;
}

bool VirtualLine::ModemStatus(DWORD& status)
{
    std::lock_guard lock(mutex_);
    if (!open_ || modemFails_)
        return false;
    status = modem_;
    return true;
}

bool VirtualLine::Rts() const
{
    std::lock_guard lock(mutex_);
    return rts_;
}

bool VirtualLine::Open()
{
    std::lock_guard lock(mutex_);
    if (openFails_ || open_)
        return false;
    open_ = true;
    // A cancel left from before must not end the first wait of the new session.
    cancel_ = false;
    toHost_.clear();
    toDevice_.clear();
    Record({0, Event::Open, {}});
    return true;
}

void VirtualLine::Close()
{
    // Closing waits for the output to leave, as a terminal's close does.
    SendQueued(true);
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        open_ = false;
        toHost_.clear();
        toDevice_.clear();
        Record({0, Event::Close, {}});
    }
    cv_.notify_all();
}

bool VirtualLine::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool VirtualLine::Configure(const Dcb& dcb)
{
    bool dtrChanged = false, rtsChanged = false;
    bool dtr, rts;
    std::shared_ptr<DeviceEnd> device;
    {
        std::lock_guard lock(mutex_);
        // Checked before anything is stored, so a refused configuration leaves the old one in
        // force.
        if (!open_ || dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8)
            return false;
        dcb_ = dcb;
        Record({0, Event::Configure, {}});
        // The device hears about DTR only if it really changes; handshake mode leaves the line as
        // it is.
        if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE && dtr_ != (dcb.fDtrControl == DTR_CONTROL_ENABLE)) {
            dtr_ = !dtr_;
            dtrChanged = true;
        }
        if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE && dcb.fRtsControl != 3 &&
            rts_ != (dcb.fRtsControl == RTS_CONTROL_ENABLE)) {
            rts_ = !rts_;
            rtsChanged = true;
        }
        dtr = dtr_;
        rts = rts_;
        device = device_;
    }
    if ((dtrChanged || rtsChanged) && device)
        device->ModemLines(*this, dtr, rts);
    return true;
}

long VirtualLine::Write(const BYTE* data, size_t n, Millis /*timeout*/)
{
    const DWORD deviceBaud = DeviceBaud();
    std::lock_guard lock(mutex_);
    if (!open_)
        return -1;
    Event e{0, Event::Write, std::vector<BYTE>(data, data + n)};
    Record(std::move(e));
    // Whether the rates match is decided at writing, so a later change of rate does not affect
    // bytes already queued. The event is recorded either way.
    if (n > 0)
        toDevice_.push_back({std::vector<BYTE>(data, data + n), deviceBaud == 0 || deviceBaud == dcb_.BaudRate});
    writer_ = std::this_thread::get_id();
    return long(n);
}

void VirtualLine::Deliver(const Outgoing& piece)
{
    std::shared_ptr<DeviceEnd> device;
    {
        std::lock_guard lock(mutex_);
        device = device_;
    }
    // The device answers in this thread, outside the lock, so it may send.
    if (device && piece.deliver && !piece.bytes.empty())
        device->Receive(*this, piece.bytes.data(), piece.bytes.size());
}

// Delivers piece by piece until the queue is empty; returns 0 then and -1 if the line is closed.
long VirtualLine::SendQueued(bool anyThread)
{
    if (!anyThread) {
        // Another thread (a receive thread) never waits on the delivery.
        std::lock_guard lock(mutex_);
        if (toDevice_.empty() || writer_ != std::this_thread::get_id())
            return 0;
    }
    // Taken before mutex_ and held throughout, so two threads cannot deliver pieces out of order.
    std::lock_guard order(deliverMutex_);
    for (;;) {
        Outgoing piece;
        {
            std::lock_guard lock(mutex_);
            if (!open_)
                return -1;
            // Checked again for each piece, because another thread may have written since the last
            // one.
            if (toDevice_.empty() || (!anyThread && writer_ != std::this_thread::get_id()))
                return 0;
            piece = std::move(toDevice_.front());
            toDevice_.pop_front();
        }
        Deliver(piece);
    }
}

long VirtualLine::Drain(Millis /*timeout*/)
{
    return SendQueued(true);
}

bool VirtualLine::SendAhead(BYTE b)
{
    Outgoing piece;
    {
        const DWORD deviceBaud = DeviceBaud();
        std::lock_guard lock(mutex_);
        if (!open_)
            return false;
        Record({0, Event::Write, {b}});
        piece = {{b}, deviceBaud == 0 || deviceBaud == dcb_.BaudRate};
    }
    // Goes past toDevice_, so the byte arrives before output still queued.
    Deliver(piece);
    return true;
}

long VirtualLine::ReadSome(BYTE* data, size_t n, Millis timeout)
{
    // The thread's own output goes first, so that the device's answer can be among the bytes read
    // below.
    SendQueued(false);
    std::unique_lock lock(mutex_);
    if (!open_)
        return -1;
    if (n == 0)
        return 0;
    for (;;) {
        size_t ready = ArrivedLocked();
        if (ready == 0 && !toHost_.empty()) {
            // Bytes are on their way: time passes until they come, or the
            // wait runs out first.
            Millis next = toHost_.front().at;
            // With the next byte due in 100 ms and a time-out of 30, the clock moves on by 30 and
            // the read returns 0.
            if (timeout >= 0 && next > now_ + timeout) {
                now_ += timeout;
                return 0;
            }
            now_ = next;
            ready = ArrivedLocked();
        }
        if (ready > 0) {
            size_t k = std::min(ready, n);
            for (size_t i = 0; i < k; ++i) {
                data[i] = toHost_.front().byte;
                toHost_.pop_front();
            }
            return long(k);
        }
        if (timeout >= 0) {
            // Nothing is coming, so the whole time-out passes at once on the virtual clock,
            // without real waiting.
            now_ += timeout;
            return 0;
        }
        // Only an endless wait blocks for real, until another thread sends, cancels or closes.
        cv_.wait(lock, [&] { return cancel_ || !open_ || !toHost_.empty(); });
        if (cancel_ || !open_) {
            cancel_ = false;
            return open_ ? 0 : -1;
        }
    }
}

long VirtualLine::InQueue()
{
    std::lock_guard lock(mutex_);
    return open_ ? long(ArrivedLocked()) : -1;
}

bool VirtualLine::Flush(bool receive, bool transmit)
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    if (receive) {
        // Only what has arrived is thrown away; bytes still on the wire come
        // later.
        size_t k = ArrivedLocked();
        toHost_.erase(toHost_.begin(), toHost_.begin() + long(k));
    }
    if (transmit)
        toDevice_.clear();
    Event e{0, Event::Flush, {}};
    e.on = receive;
    Record(std::move(e));
    return true;
}

// line refers to dtr_ or rts_ and is touched only under the lock. Setting a line to the state it
// already has is recorded, but the device is not told.
bool VirtualLine::SetModemLine(Event::Kind kind, bool& line, bool on)
{
    std::shared_ptr<DeviceEnd> device;
    bool dtr, rts;
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return false;
        Event e{0, kind, {}};
        e.on = on;
        Record(std::move(e));
        if (line == on)
            return true;
        line = on;
        dtr = dtr_;
        rts = rts_;
        device = device_;
    }
    if (device)
        device->ModemLines(*this, dtr, rts);
    return true;
}

bool VirtualLine::SetDtr(bool on)
{
    return SetModemLine(Event::Dtr, dtr_, on);
}

bool VirtualLine::SetRts(bool on)
{
    return SetModemLine(Event::Rts, rts_, on);
}

bool VirtualLine::WaitInput(Millis timeout)
{
    SendQueued(false);
    std::unique_lock lock(mutex_);
    if (!open_)
        return false;
    if (ArrivedLocked() > 0)
        return true;
    // A byte due exactly at the end of the time-out still counts.
    if (!toHost_.empty() && (timeout < 0 || toHost_.front().at <= now_ + timeout)) {
        now_ = toHost_.front().at;
        return true;
    }
    if (timeout >= 0) {
        now_ += timeout;
        return false;
    }
    cv_.wait(lock, [&] { return cancel_ || !open_ || !toHost_.empty(); });
    // A cancel wins over bytes that came at the same time; they stay queued. The flag is used up
    // by this one wait.
    bool got = !cancel_ && open_;
    cancel_ = false;
    // Without a cancel or close the wait ended because toHost_ has a byte, so front is valid.
    if (got)
        now_ = std::max(now_, toHost_.front().at);
    return got;
}

void VirtualLine::Cancel()
{
    {
        std::lock_guard lock(mutex_);
        // The flag stays set, so a cancel that comes just before an endless wait still ends it.
        cancel_ = true;
    }
    cv_.notify_all();
}

Millis VirtualLine::Now()
{
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualLine::Sleep(Millis ms)
{
    SendQueued(false);
    std::lock_guard lock(mutex_);
    // Returns at once; only the virtual clock moves.
    if (ms > 0)
        now_ += ms;
}

} // namespace plat::serial
