// An in-process serial line for tests and simulators: the far end is a
// simulated device (DeviceEnd) and time is virtual. In a library of its own
// (tessora_serial_virtual) that the program does not link.
#pragma once

#include "platform/serial.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::serial {

class VirtualLine;

// The far end of a VirtualLine: a simulated device.
class DeviceEnd {
public:
    virtual ~DeviceEnd() = default;
    // Bytes the host wrote, as the device receives them.
    virtual void Receive(VirtualLine& line, const BYTE* data, size_t n) = 0;
    // DTR or RTS changed.
    virtual void ModemLines(VirtualLine& /*line*/, bool /*dtr*/, bool /*rts*/) {}
    // The device's line rate; 0 follows the host. When the host's rate
    // differs, bytes are lost in both directions.
    virtual DWORD Baud() const { return 0; }
};

// An in-process serial line with a virtual clock: a read that finds nothing
// advances the clock by its time-out at once; bytes a device sends with a
// delay arrive when the clock reaches them. Bytes the host writes wait in a
// send queue, as on a terminal, until the host drains it (the device then
// receives them, taking no virtual time) or a transmit purge empties it.
// Thread-safe; a wait without a limit blocks for real until bytes come or
// Cancel is called.
class VirtualLine : public Transport {
public:
    explicit VirtualLine(std::shared_ptr<DeviceEnd> device = nullptr);

    void SetDevice(std::shared_ptr<DeviceEnd> device);
    // Open fails while set (a port that cannot be opened).
    void SetOpenFails(bool fails) { openFails_ = fails; }
    // Device side: the modem lines it raises toward the host (MS_* bits;
    // CTS and DSR on from the start), or that they cannot be read at all.
    void SetModemStatus(DWORD status);
    void SetModemStatusFails(bool fails);

    // Device side: bytes toward the host, arriving `delay` ms from now.
    void SendToHost(const BYTE* data, size_t n, Millis delay = 0);
    void SendToHost(const std::vector<BYTE>& data, Millis delay = 0) { SendToHost(data.data(), data.size(), delay); }

    // What the host did, for tests.
    struct Event {
        Millis at;
        enum Kind { Write, Configure, Dtr, Rts, Flush, Open, Close } kind;
        std::vector<BYTE> bytes; // Write
        DWORD baud = 0;          // host rate at the time
        bool on = false;         // Dtr, Rts
    };
    std::vector<Event> Events() const;
    void ClearEvents();
    Dcb HostSettings() const;
    bool Dtr() const;
    bool Rts() const;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Configure(const Dcb& dcb) override;
    long Write(const BYTE* data, size_t n, Millis timeout) override;
    long Drain(Millis timeout) override;
    bool SendAhead(BYTE b) override;
    long ReadSome(BYTE* data, size_t n, Millis timeout) override;
    long InQueue() override;
    bool Flush(bool receive, bool transmit) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool WaitInput(Millis timeout) override;
    void Cancel() override;
    Millis Now() override;
    void Sleep(Millis ms) override;
    bool ModemStatus(DWORD& status) override;
    bool VirtualTime() const override { return true; }

private:
    struct Pending {
        Millis at;
        BYTE byte;
    };
    struct Outgoing {
        std::vector<BYTE> bytes;
        bool deliver; // false: the rates differ and the device hears noise
    };
    // Hands one piece to the device, outside the line's lock.
    void Deliver(const Outgoing& piece);
    // Sends what waits in the send queue; only the writing thread does so
    // on its own (when it lets time pass), so the device hears it there.
    long SendQueued(bool anyThread);
    DWORD DeviceBaud() const;
    size_t ArrivedLocked() const;
    void Record(Event e);
    // Records the host's change of DTR or RTS (`line`) and tells the device
    // of the new pair when it changed.
    bool SetModemLine(Event::Kind kind, bool& line, bool on);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::shared_ptr<DeviceEnd> device_;
    std::deque<Pending> toHost_;
    std::deque<Outgoing> toDevice_;
    // Keeps pieces in order when two threads drain at once; a device may
    // call back into the line while it receives.
    std::recursive_mutex deliverMutex_;
    std::thread::id writer_;
    std::vector<Event> events_;
    Dcb dcb_;
    bool open_ = false, openFails_ = false, dtr_ = false, rts_ = false, cancel_ = false;
    DWORD modem_ = MS_CTS_ON | MS_DSR_ON;
    bool modemFails_ = false;
    Millis now_ = 0;
};

} // namespace plat::serial
