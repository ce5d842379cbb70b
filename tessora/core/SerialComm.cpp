/*
 * Runs one serial port in the mode chosen at Open. Overlapped, a receive thread moves bytes from
 * the port into m_buffer and posts a message to the owner, and the read calls take from that
 * buffer; otherwise they read the port directly. m_mutex guards the buffer and its count, and
 * m_portMutex keeps the thread's reads apart from writes and purges made elsewhere. Code that
 * holds both takes the buffer lock first. Close stops the thread before it closes the port.
 */
#include "tessora/core/SerialComm.h"

#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/wndpost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace ser = plat::serial;

namespace {

// The longest wait for the buffer lock. The read calls return 2 when it runs out and 1 when there
// is nothing to give, so a caller can tell the two apart.
constexpr auto kLockLimit = std::chrono::milliseconds(5000);

// Stands in when the application has no text for the number. The "%s" is kept here because
// ShowPortError fills it in either text.
const char* FallbackText(int n)
{
    switch (n) {
    case 173:
        return "The serial port %s cannot be opened: it is missing or in use.";
    case 174:
        return "The serial port %s refused its settings.";
    default:
        return "The serial port did not take the data.";
    }
}

std::mutex& LineLogMutex()
{
    // A static inside the function exists from its first use, so logging also works while other
    // static objects are being built.
    static std::mutex m;
    return m;
}

CSerialComm::LineLog& LineLogSink()
{
    static CSerialComm::LineLog sink;
    return sink;
}

void WriteLineLog(const std::string& text)
{
    // The sink runs with this lock held: it must not log through this class or call SetLineLog, or
    // it would wait for itself.
    std::lock_guard lock(LineLogMutex());
    if (LineLogSink())
        LineLogSink()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

CSerialComm::CSerialComm() = default;

CSerialComm::~CSerialComm()
{
    // A derived class's Close has run in its own destructor; this one stops
    // what is left of the port.
    CSerialComm::Close();
}

void CSerialComm::SetDefaultSettings() {}

void CSerialComm::LoadSettings(const char* file, const char* section)
{
    m_strPort = plat::ProfileGet(section, "Port", "COM1", file);
    // Must come before the reads below: each takes the member's present value as its default, so
    // what this call sets stands wherever the file has no key.
    SetDefaultSettings();
    m_nBaud = int(GetPrivateProfileInt(section, "Baud", m_nBaud, file));
    m_nBits = int(GetPrivateProfileInt(section, "Bits", m_nBits, file));
    m_nParity = int(GetPrivateProfileInt(section, "Parity", m_nParity, file));
    m_nStop = int(GetPrivateProfileInt(section, "Stop", m_nStop, file));
    m_strProtocol = plat::ProfileGet(section, "Protocol", m_strProtocol, file);
}

void CSerialComm::ShowPortError(int text) const
{
    std::string t;
    if (CTessoraApp* app = TheApp())
        t = app->GetText(text);
    if (t.empty())
        t = FallbackText(text);
    // The text comes from a data file: only its one "%s" is filled, it is
    // never a format.
    if (size_t p = t.find("%s"); p != std::string::npos)
        t.replace(p, 2, m_strPort);
    plat::MessageBox(t, {}, MB_OK | MB_ICONSTOP);
}

int CSerialComm::Open(BOOL overlapped)
{
    // Ends an earlier session and its thread before m_bOverlapped changes, since the read calls
    // choose their path by that flag.
    Close();
    m_bOverlapped = overlapped;

    bool opened = m_transport ? m_port.Open(m_transport) : m_port.Open(m_strPort);
    ser::Dcb dcb;
    // The port's state is read first so that the fields not set below keep the values the port
    // reports.
    if (!opened || !m_port.GetCommState(dcb)) {
        m_port.Close();
        ShowPortError(173);
        return 1;
    }
    dcb.BaudRate = DWORD(std::max(m_nBaud, 0));
    dcb.ByteSize = BYTE(m_nBits);
    dcb.Parity = BYTE(m_nParity);
    dcb.StopBits = BYTE(m_nStop);
    // CTS holds back output under either handshake, DSR only under the combined one.
    dcb.fOutxCtsFlow = IsHandshakeCtsDsr() || IsHandshakeCts();
    dcb.fOutxDsrFlow = IsHandshakeCtsDsr() != FALSE;

    m_port.SetupComm(kBufferSize, kBufferSize);
    m_port.PurgeComm(ser::PURGE_TXABORT | ser::PURGE_RXABORT | ser::PURGE_TXCLEAR | ser::PURGE_RXCLEAR);

    ser::Timeouts t;
    // Milliseconds allowed per byte, rounded down: 16 at 1200 baud, 2 at 9600, 1 at 19200 and 0
    // above 38400. With the constant of 2000, a write of 100 bytes at 9600 baud may take 2200 ms.
    const DWORD perByte = m_nBaud > 0 ? DWORD((2LL * 9600 + m_nBaud / 2) / m_nBaud) : 0;
    t.ReadIntervalTimeout = ser::kMaxDword;
    t.ReadTotalTimeoutMultiplier = perByte;
    t.ReadTotalTimeoutConstant = 2000;
    t.WriteTotalTimeoutMultiplier = perByte;
    t.WriteTotalTimeoutConstant = 2000;

    // A baud rate of 0 or less is refused here, with the same message as settings the port
    // rejects.
    if (m_nBaud <= 0 || !m_port.SetCommState(dcb) || !m_port.SetCommTimeouts(t)) {
        m_port.Close();
        ShowPortError(174);
        return 1;
    }
    // Set before the thread starts, because ReceiveLoop runs only while it is true and would
    // otherwise leave at once.
    m_bPortOpen = true;
    if (overlapped) {
        try {
            m_thread = std::thread([this] { ReceiveLoop(); });
        } catch (const std::system_error&) {
            ShowPortError(174);
            Close();
            return 1;
        }
        // DTR is raised once the receive thread has been started, so a device that begins to send
        // on this signal has a reader.
        m_port.SetDtr(true);
    }
    return 0;
}

void CSerialComm::Close()
{
    // The flag is cleared before the wait is cancelled: in the other order the woken thread could
    // still see an open port and begin another endless wait. The other two tests catch what a
    // failed Open left behind, and a repeated call returns here.
    if (!m_bPortOpen.exchange(false) && !m_thread.joinable() && !m_port.IsOpen())
        return;
    // The thread leaves its loop once it sees the port closed; it is waited
    // for before the port goes, so it never reads a closed port.
    m_port.CancelWait();
    // Close must not be called on the receive thread, which would then join itself.
    if (m_thread.joinable())
        m_thread.join();
    if (m_port.IsOpen()) {
        m_port.SetDtr(false);
        m_port.PurgeComm(ser::PURGE_TXABORT | ser::PURGE_RXABORT | ser::PURGE_TXCLEAR | ser::PURGE_RXCLEAR);
        m_port.Close();
    }
}

void CSerialComm::ReceiveLoop()
{
    while (m_bPortOpen) {
        if (!m_port.WaitForInput(ser::kForever)) {
            if (!m_bPortOpen || m_port.HungUp())
                break;
            // Woken without input, or the wait failed: not a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int total = 0;
        // Reads until nothing more is taken: the port's queue is empty, the buffer is full or a
        // lock or read failed.
        for (;;) {
            int read = 0;
            if (ReceiveDataAsync(&read) != 0 || read <= 0)
                break;
            total += read;
        }
        if (CWnd* owner = m_pOwner.load()) {
            // The message carries all bytes now in the buffer, including older ones not yet
            // fetched. It is 0 as well when the lock was not had in time.
            int count = 0;
            if (m_mutex.try_lock_for(kLockLimit)) {
                count = m_nCount;
                m_mutex.unlock();
            }
            plat::PostToWindow(owner, kReceivedMessage, 1, count);
        }
        if (total == 0) {
            // Bytes wait that cannot be taken (the buffer is full) or the
            // line has gone: give the readers time rather than spin.
            if (m_port.HungUp())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// Moves waiting bytes to the end of the buffer: 0 when some were read, 1 when none could be taken,
// 2 when the buffer lock was not had. The buffer lock is taken before the port's, as in
// DrainInput; opposite orders could leave two threads waiting for each other.
int CSerialComm::ReceiveDataAsync(int* read)
{
    *read = 0;
    if (!m_mutex.try_lock_for(kLockLimit))
        return 2;
    std::lock_guard lock(m_mutex, std::adopt_lock);
    if (m_nCount >= kBufferSize)
        return 1;
    std::lock_guard portLock(m_portMutex);
    long waiting = m_port.InQueue();
    if (waiting <= 0)
        return 1;
    // Never more than the free space: with 50 bytes waiting and room for 10, 10 are read and 40
    // stay in the port for a later round.
    size_t want = size_t(std::min<long>(waiting, kBufferSize - m_nCount));
    size_t got = 0;
    if (!m_port.ReadFile(m_buffer + m_nCount, want, got))
        return 1;
    m_nCount += int(got);
    *read = int(got);
    return 0;
}

int CSerialComm::SendData(const void* data, int length)
{
    size_t written = 0;
    std::unique_lock portLock(m_portMutex);
    // The length is tested first because a negative one would become a huge size_t.
    bool ok =
        length >= 0 && m_port.IsOpen() && m_port.WriteFile(static_cast<const BYTE*>(data), size_t(length), written);
    // A write cut short by the time-out is a failure, not a success.
    portLock.unlock();
    // The port lock is released by now, so the receive thread can go on reading while the message
    // box is open.
    if (!ok || written != size_t(length)) {
        ShowPortError(175);
        return 1;
    }
    return 0;
}

int CSerialComm::SendString(const char* text)
{
    return SendData(text, text ? int(std::strlen(text)) : 0);
}

int CSerialComm::SendXon()
{
    std::lock_guard portLock(m_portMutex);
    // 0x11 is the XON character and 0x13, below, is XOFF. A closed port and a refused character
    // both give 1.
    return m_port.IsOpen() && m_port.TransmitCommChar(0x11) ? 0 : 1;
}

int CSerialComm::SendXoff()
{
    std::lock_guard portLock(m_portMutex);
    return m_port.IsOpen() && m_port.TransmitCommChar(0x13) ? 0 : 1;
}

int CSerialComm::GetInQueue(BOOL fromPort)
{
    // In overlapped mode the answer is what the thread has already buffered. With fromPort, or
    // when the buffer lock is not had in time, it is what still waits in the port.
    if (m_bOverlapped && !fromPort && m_mutex.try_lock_for(kLockLimit)) {
        int n = m_nCount;
        m_mutex.unlock();
        return n;
    }
    std::lock_guard portLock(m_portMutex);
    long n = m_port.InQueue();
    return n > 0 ? int(n) : 0;
}

void CSerialComm::Drop(int count)
{
    // The caller holds m_mutex. Of 10 bytes, Drop(3) keeps the last 7, while Drop(10) and Drop(-1)
    // empty the buffer.
    if (count < 0 || count >= m_nCount) {
        m_nCount = 0;
        return;
    }
    std::memmove(m_buffer, m_buffer + count, size_t(m_nCount - count));
    m_nCount -= count;
}

int CSerialComm::ReceiveByte(BYTE* out)
{
    if (m_bOverlapped) {
        if (!m_mutex.try_lock_for(kLockLimit))
            return 2;
        std::lock_guard lock(m_mutex, std::adopt_lock);
        if (m_nCount == 0)
            return 1;
        *out = m_buffer[0];
        Drop(1);
        return 0;
    }
    size_t got = 0;
    // A read that ends without its byte, as after a time-out, gives 1.
    return m_port.IsOpen() && m_port.ReadFile(out, 1, got) && got == 1 ? 0 : 1;
}

int CSerialComm::ReceiveData(std::string& out, int count, BOOL remove)
{
    if (m_bOverlapped) {
        if (!m_mutex.try_lock_for(kLockLimit))
            return 2;
        std::lock_guard lock(m_mutex, std::adopt_lock);
        if (m_nCount == 0)
            return 1;
        // A negative count takes everything; a count of 8 with 5 bytes buffered takes 5. The bytes
        // are appended to out, which is not cleared first, and without remove the next call sees
        // them again.
        int n = count < 0 ? m_nCount : std::min(count, m_nCount);
        out.append(reinterpret_cast<const char*>(m_buffer), size_t(n));
        if (remove)
            Drop(n);
        return 0;
    }
    if (!m_port.IsOpen())
        return 1;
    int taken = 0;
    for (;;) {
        long waiting = m_port.InQueue();
        // An empty queue ends the direct read with 0 even if nothing was taken, so the caller has
        // to look at the text.
        if (waiting <= 0)
            return 0;
        BYTE chunk[1024];
        size_t got = 0;
        // No more is asked for than already waits, so the read need not sit out its time-out.
        if (!m_port.ReadFile(chunk, size_t(std::min<long>(waiting, sizeof chunk)), got) || got == 0)
            return 1;
        out.append(reinterpret_cast<const char*>(chunk), got);
        taken += int(got);
        if (count >= 0 && taken > count)
            return 0;
    }
}

int CSerialComm::ReceiveData(BYTE* buffer, int size, int* received)
{
    *received = 0;
    if (size < 1 || !m_bOverlapped)
        return 1;
    if (!m_mutex.try_lock_for(kLockLimit))
        return 2;
    std::lock_guard lock(m_mutex, std::adopt_lock);
    // The whole buffer is zeroed even when nothing is received. Shorter data is thus followed by
    // zero bytes, but data that fills the buffer has no terminator.
    std::memset(buffer, 0, size_t(size));
    if (m_nCount == 0)
        return 1;
    int n = std::min(size, m_nCount);
    std::memcpy(buffer, m_buffer, size_t(n));
    Drop(n);
    *received = n;
    return 0;
}

int CSerialComm::ClearBuffer(int count)
{
    // The port is purged first and the buffer cut afterwards, each under its own lock and never
    // both at once. The count applies to the buffer only; the port's queues are cleared whole.
    bool purged;
    {
        std::lock_guard portLock(m_portMutex);
        purged = m_port.IsOpen() &&
                 m_port.PurgeComm(ser::PURGE_TXABORT | ser::PURGE_RXABORT | ser::PURGE_TXCLEAR | ser::PURGE_RXCLEAR);
    }
    if (m_bOverlapped) {
        if (!m_mutex.try_lock_for(kLockLimit))
            return 2;
        std::lock_guard lock(m_mutex, std::adopt_lock);
        Drop(count);
    }
    return purged ? 0 : 1;
}

std::string CSerialComm::DrainInput(std::string_view command)
{
    std::string drained;
    // The buffer lock first, then the port's: the receive thread's order.
    std::unique_lock bufferLock(m_mutex, std::defer_lock);
    if (m_bOverlapped && bufferLock.try_lock_for(kLockLimit)) {
        // Buffered bytes arrived before those still in the port, so they go first. If the lock is
        // not had in time they stay where they are and only the port is drained.
        drained.append(reinterpret_cast<const char*>(m_buffer), size_t(m_nCount));
        m_nCount = 0;
    }
    {
        std::lock_guard portLock(m_portMutex);
        if (m_port.IsOpen()) {
            // What the system holds is read, so that the log sees it, then
            // both queues are purged as before every command.
            for (int i = 0; i < 64; ++i) {
                // At most 64 rounds of 1024 bytes, so a device that sends without a pause cannot
                // hold the caller here for good.
                const long waiting = m_port.InQueue();
                if (waiting <= 0)
                    break;
                BYTE chunk[1024];
                size_t got = 0;
                if (!m_port.ReadFile(chunk, size_t(std::min<long>(waiting, sizeof chunk)), got) || got == 0)
                    break;
                drained.append(reinterpret_cast<const char*>(chunk), got);
            }
            m_port.PurgeComm(ser::PURGE_TXABORT | ser::PURGE_RXABORT | ser::PURGE_TXCLEAR | ser::PURGE_RXCLEAR);
        }
    }
    // The buffer lock is still held, so a log sink must not call this object's read methods.
    if (!drained.empty())
        WriteLineLog(m_strPort + ": drained before \"" + ser::Printable(command) + "\": " + ser::Printable(drained));
    return drained;
}

void CSerialComm::LogDrained(std::string_view command, std::string_view text) const
{
    if (!text.empty())
        WriteLineLog(m_strPort + ": not the reply to \"" + ser::Printable(command) +
                     "\", drained: " + ser::Printable(text));
}

CSerialComm::LineLog CSerialComm::SetLineLog(LineLog sink)
{
    std::lock_guard lock(LineLogMutex());
    // The former sink is handed back so that the caller can restore it; an empty one brings back
    // output to stderr.
    return std::exchange(LineLogSink(), std::move(sink));
}

void CSerialComm::Wait(int ms)
{
    m_port.Sleep(ms);
}
