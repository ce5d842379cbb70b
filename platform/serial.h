// Serial COM ports over POSIX terminals, with the contract of the Windows
// communications API the drivers were written against: a device control
// block (baud, data bits, parity, stop bits, flow control, DTR/RTS control),
// read and write time-outs with the Windows meaning, purge, DTR and RTS, and a
// cancellable wait for input for a receive thread.
//
// "COMn" names a device through the registry value HKLM
// "HARDWARE\DEVICEMAP\SERIALCOMM" whose data is "COMn" (the value name is the
// device path); without one, COMn is /dev/ttyS(n-1). A name that starts with
// '/' is a device path.
//
// Under the port lies a Transport: a terminal device (serialterminal.cpp).
// Tests and simulators replace it with an in-process line (VirtualLine,
// platform/virtualline.h, a library the program does not link) whose far end
// is a simulated device and whose time is virtual, so time-outs cost no real
// waiting.
#pragma once

#include "platform/wintypes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plat::serial {

constexpr DWORD kMaxDword = 0xFFFFFFFFu;

// Parity and stop bits in the DCB coding the settings files use.
constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
constexpr BYTE DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
constexpr BYTE RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2;

// Modem status bits (GetCommModemStatus).
constexpr DWORD MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;

// Purge flags.
constexpr DWORD PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8;

// The device control block: the line settings of a port.
struct Dcb {
    DWORD BaudRate = 9600;
    BYTE ByteSize = 8; // 5 to 8
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    bool fBinary = true;
    bool fParity = false;      // check parity of received bytes
    bool fOutxCtsFlow = false; // output flow control by CTS (and RTS)
    bool fOutxDsrFlow = false; // accepted, not available on POSIX terminals
    BYTE fDtrControl = DTR_CONTROL_ENABLE;
    BYTE fRtsControl = RTS_CONTROL_ENABLE;
    bool fOutX = false; // XON/XOFF on output
    bool fInX = false;  // XON/XOFF on input
    char XonChar = 0x11;
    char XoffChar = 0x13;

    bool operator==(const Dcb&) const = default;
};

// Time-outs in milliseconds, with the Windows meaning:
// - interval kMaxDword with both read totals 0: a read returns at once with
//   what has arrived;
// - interval and multiplier kMaxDword, constant between: a read waits up to
//   the constant for the first byte, then returns what has arrived;
// - otherwise a read ends after multiplier x count + constant ms in all
//   (no limit when both are 0), or after interval ms of silence between two
//   bytes once the first has come (0 or kMaxDword: no interval limit).
// A write ends after multiplier x count + constant ms (both 0: no limit).
struct Timeouts {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

// Milliseconds of a steady clock (virtual on an in-process line).
using Millis = std::int64_t;
constexpr Millis kForever = -1;

// What a real serial line has counted since it was opened: modem-line
// changes, a received break and line errors (the events of a port).
struct LineCounters {
    int cts = 0, dsr = 0, ring = 0, cd = 0;
    int breaks = 0, framing = 0, overrun = 0, parity = 0;
    bool operator==(const LineCounters&) const = default;
};

// What a port stands on: a terminal device, or an in-process line in tests.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Applies the line settings, DTR and RTS control included.
    virtual bool Configure(const Dcb& dcb) = 0;
    // Hands up to n bytes to the output queue within the time-out; returns
    // the count taken, -1 on an error. The bytes may not have left yet.
    virtual long Write(const BYTE* data, size_t n, Millis timeout) = 0;
    // Waits up to timeout (kForever: no limit) until the output queue has
    // left the port. Returns the count still queued when the time ran out
    // (0: all sent), -1 on an error.
    virtual long Drain(Millis timeout) = 0;
    // Sends one byte ahead of whatever is queued (XON, XOFF), and waits until
    // it has left.
    virtual bool SendAhead(BYTE b) = 0;
    // Waits up to timeout (kForever: no limit) for at least one byte, then
    // takes what has arrived, up to n. Returns the count, 0 when the time ran
    // out or the wait was cancelled, -1 on an error.
    virtual long ReadSome(BYTE* data, size_t n, Millis timeout) = 0;
    // Bytes waiting to be read; -1 when unknown.
    virtual long InQueue() = 0;
    virtual bool Flush(bool receive, bool transmit) = 0;
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;
    // Waits up to timeout for input without taking it; true when bytes wait.
    virtual bool WaitInput(Millis timeout) = 0;
    // Wakes a thread blocked in ReadSome or WaitInput.
    virtual void Cancel() = 0;
    virtual Millis Now();
    virtual void Sleep(Millis ms);
    // Text of the last failure, for logs and messages.
    virtual std::string LastError() const { return {}; }
    // The input modem lines (MS_* bits); false when they cannot be read (a
    // pseudo-terminal has none, a device that has gone).
    virtual bool ModemStatus(DWORD& /*status*/) { return false; }
    // The line's counters; false where the line keeps none (a
    // pseudo-terminal, an in-process line).
    virtual bool Counters(LineCounters& /*counters*/) { return false; }
    // True once the far end has gone (a pseudo-terminal's master closed, a
    // USB adapter pulled): nothing more will arrive.
    virtual bool HungUp() const { return false; }
    // True where time is virtual (an in-process line): a driver polling such
    // a line lets other threads run between its polls.
    virtual bool VirtualTime() const { return false; }
};

// The device path for a port name ("COM3", or a path); empty when the name
// is neither.
std::string DevicePath(const std::string& portName);

// The port number of "COMn" (case-insensitive), 0 for any other name.
int ComNumber(const std::string& portName);

// Makes "COMn" name `device` (a simulator's pseudo-terminal, a USB adapter),
// in place of any device that had that number; false when the mapping
// cannot be stored. ClearComPort removes the mapping of `device`.
bool MapComPort(int com, const std::string& device);
bool ClearComPort(const std::string& device);

// Tests and simulators: a factory consulted first for every port name; it
// returns a transport for the names it serves and null for the others.
// Returns the previous factory.
using TransportFactory = std::function<std::shared_ptr<Transport>(const std::string& portName)>;
TransportFactory SetTransportFactory(TransportFactory factory);

// A terminal device (a real serial port or a pseudo-terminal), opened
// exclusively.
std::shared_ptr<Transport> MakeTerminalTransport(const std::string& devicePath);

// A COM port. Methods mirror the Windows calls; every one returns false (or
// -1) on failure with LastError() saying why.
class Port {
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens "COMn" or a device path for reading and writing, not shared.
    bool Open(const std::string& portName);
    // Opens on a given transport (tests).
    bool Open(std::shared_ptr<Transport> transport);
    void Close();
    bool IsOpen() const;

    // Queue sizes are the system's on POSIX; accepted and remembered.
    bool SetupComm(DWORD inQueue, DWORD outQueue);
    bool GetCommState(Dcb& dcb) const;
    bool SetCommState(const Dcb& dcb);
    bool GetCommTimeouts(Timeouts& t) const;
    bool SetCommTimeouts(const Timeouts& t);
    bool PurgeComm(DWORD flags);
    // Reads under the time-outs in force; `read` gets the count. False only
    // on an error (a time-out is success with fewer bytes).
    bool ReadFile(BYTE* buffer, size_t count, size_t& read);
    // Writes and returns once the bytes have left the port (or the write
    // time-out ran out: `written` counts what left, the rest is dropped), so
    // that a later purge never discards a command that was sent.
    bool WriteFile(const BYTE* data, size_t count, size_t& written);
    // Sends one byte ahead of queued output; a later purge does not discard it.
    bool TransmitCommChar(char c);
    bool SetDtr(bool on);
    bool SetRts(bool on);
    // Bytes in the input queue; -1 when the port is closed or cannot say.
    long InQueue() const;
    // For a receive thread: waits until input is there (true), the time runs
    // out or CancelWait is called (false).
    bool WaitForInput(Millis timeout = kForever);
    void CancelWait();
    // The line's event counters (false where there are none) and whether the
    // device has gone.
    bool GetLineCounters(LineCounters& counters) const;
    // CTS, DSR, ring and carrier as MS_* bits; false (LastError says why)
    // when the port is closed or the line has no modem lines.
    bool GetCommModemStatus(DWORD& status) const;
    bool HungUp() const;
    void Sleep(Millis ms);
    Millis Now() const;

    const std::string& Name() const { return name_; }
    std::string LastError() const;
    Transport* GetTransport() const { return transport_.get(); }

private:
    bool Fail(std::string why) const;

    std::shared_ptr<Transport> transport_;
    std::string name_;
    Dcb dcb_;
    Timeouts timeouts_;
    DWORD inQueue_ = 4096, outQueue_ = 4096;
    mutable std::string error_;
};

// A pseudo-terminal for end-to-end tests and simulators: the master side
// (raw) and the path of the slave side that a Port opens. The simulator keeps
// `slave` open so the master never sees a hang-up between sessions.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slavePath;
};
std::optional<PseudoTerminal> OpenPseudoTerminal(std::string* error = nullptr);
void ClosePseudoTerminal(PseudoTerminal& pty);

} // namespace plat::serial
