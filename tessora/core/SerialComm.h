// The one serial-port class of the main program: balances, the FAST
// dispenser and the instruments derive from it or hold one. Settings come
// from a section of a settings file; the port opens blocking or overlapped.
// Overlapped, a receive thread gathers incoming bytes into a 4,096-byte
// buffer (guarded by the port's lock) and posts WM_USER+8 to the owner
// window (wParam 1, lParam the bytes buffered).
//
// Results of send, receive and clear: 0 done, 1 failed or nothing there,
// 2 the buffer lock was not had within 5,000 ms.
//
// The port stands on platform/serial.h: "COMn" is a terminal device (or a
// pseudo-terminal a simulator serves); tests put an in-process line under it
// with plat::serial::SetTransportFactory, or with SetTransport for one port.
//
// Every device's exchange follows one rule (docs/machine-devices.md): before
// a command, DrainInput drains and logs whatever already waits; after it,
// the reply is gathered through a plat::serial::ReplySieve with the
// protocol's judge (platform/serialreply.h), so only the command's own
// answer is taken and anything else is drained and logged (LogDrained).
#pragma once

#include "platform/serial.h"
#include "platform/serialreply.h"
#include "platform/wintypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CWnd;

// A mutex taken with a time limit, built on a plain mutex and a condition
// (the thread checkers follow it, which they cannot with a timed mutex).
class CTimedLock {
public:
    bool try_lock_for(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_m);
        if (!m_cv.wait_for(lock, limit, [this] { return !m_held; }))
            return false;
        m_held = true;
        return true;
    }
    void lock()
    {
        std::unique_lock lock(m_m);
        m_cv.wait(lock, [this] { return !m_held; });
        m_held = true;
    }
    void unlock()
    {
        {
            std::lock_guard lock(m_m);
            m_held = false;
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_held = false;
};

class CSerialComm {
public:
    static constexpr int kBufferSize = 4096;
    static constexpr UINT kReceivedMessage = 0x0400 + 8; // WM_USER+8

    CSerialComm();
    virtual ~CSerialComm();
    CSerialComm(const CSerialComm&) = delete;
    CSerialComm& operator=(const CSerialComm&) = delete;

    // Model defaults of baud, bits, parity, stop and protocol; the base sets
    // nothing.
    virtual void SetDefaultSettings();
    // 0 open, 1 failed (text 173 or 174 shown with the port's name).
    virtual int Open(BOOL overlapped);
    // Stops the receive thread (waiting for it), lowers DTR, purges and
    // closes. Nothing when closed.
    virtual void Close();

    // Port (default "COM1"), then SetDefaultSettings, then Baud, Bits, Parity, Stop
    // and Protocol with the current values as defaults.
    void LoadSettings(const char* file, const char* section);

    int SendData(const void* data, int length);
    int SendString(const char* text);
    // 0x11 / 0x13 ahead of queued output.
    int SendXon();
    int SendXoff();

    // Overlapped and not fromPort: bytes buffered; else bytes waiting in the
    // system's queue (0 when unknown).
    int GetInQueue(BOOL fromPort);
    int ReceiveByte(BYTE* out);
    // count -1 takes everything; with remove FALSE the bytes stay buffered.
    int ReceiveData(std::string& out, int count, BOOL remove);
    // Overlapped only: the oldest min(buffered, size) bytes, removed.
    int ReceiveData(BYTE* buffer, int size, int* received);
    // Purges the system's queues; overlapped, also drops `count` bytes from
    // the front of the buffer (all of them when negative or too many).
    int ClearBuffer(int count);

    // Before `command` is sent: whatever waits (in the system's queue and the
    // receive buffer) cannot be its answer. It is taken out, both queues are
    // purged, and what was there is logged. Returns the drained text.
    std::string DrainInput(std::string_view command);
    // Logs text received in `command`'s exchange that was not its reply.
    void LogDrained(std::string_view command, std::string_view text) const;
    // Where the drain log goes (standard error unless set); returns the
    // previous sink. One sink for every port of the process.
    using LineLog = std::function<void(const std::string&)>;
    static LineLog SetLineLog(LineLog sink);

    CWnd* GetOwner() const { return m_pOwner.load(); }
    void SetOwner(CWnd* owner) { m_pOwner = owner; }

    BOOL IsHandshakeCtsDsr() const { return m_strProtocol.find('H') != std::string::npos; }
    BOOL IsHandshakeCts() const { return m_strProtocol.find('R') != std::string::npos; }

    bool IsOpen() const { return m_bPortOpen.load(); }
    BOOL IsOverlapped() const { return m_bOverlapped; }
    bool IsReceiving() const { return m_thread.joinable(); }
    // Tests: the transport the next Open uses in place of the named device.
    void SetTransport(std::shared_ptr<plat::serial::Transport> t) { m_transport = std::move(t); }
    plat::serial::Port& GetPort() { return m_port; }
    // Waits on the port's clock (virtual on an in-process line).
    void Wait(int ms);

    std::string m_strPort;
    std::string m_strProtocol;
    int m_nBaud = 0;
    int m_nBits = 0;
    int m_nParity = 0;
    int m_nStop = 0;

protected:
    // The error box of texts 173 to 175, with the port name where the text
    // has a %s.
    void ShowPortError(int text) const;

private:
    void ReceiveLoop();
    // One step of the receive thread: 0 read, 1 nothing or full, 2 no lock.
    int ReceiveDataAsync(int* read);
    void Drop(int count); // under m_mutex

    plat::serial::Port m_port;
    std::shared_ptr<plat::serial::Transport> m_transport;
    std::atomic<bool> m_bPortOpen{false};
    BOOL m_bOverlapped = FALSE;
    std::thread m_thread;
    CTimedLock m_mutex; // the buffer and its count
    // The port's short calls from both threads (never the receive thread's
    // wait); taken after m_mutex, never before it.
    std::mutex m_portMutex;
    BYTE m_buffer[kBufferSize] = {};
    int m_nCount = 0;
    std::atomic<CWnd*> m_pOwner{nullptr};
};
