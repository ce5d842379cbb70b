#include "platform/serial.h"

#include "platform/registry.h"

// termios2 carries any rate (28800 is not a standard POSIX speed), so the
// kernel's own definitions are used instead of <termios.h>.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace plat::serial {

namespace {
Millis SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Millis Transport::Now()
{
    return SteadyNow();
}

void Transport::Sleep(Millis ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// -- Names -----------------------------------------------------------------

int ComNumber(const std::string& portName)
{
    if (portName.size() < 4 || portName.size() > 8)
        return 0;
    if (std::toupper((unsigned char)portName[0]) != 'C' || std::toupper((unsigned char)portName[1]) != 'O' ||
        std::toupper((unsigned char)portName[2]) != 'M')
        return 0;
    int n = 0;
    for (size_t i = 3; i < portName.size(); ++i) {
        if (portName[i] < '0' || portName[i] > '9')
            return 0;
        n = n * 10 + (portName[i] - '0');
    }
    return n;
}

namespace {
const char kSerialMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::mutex g_factoryMutex;
TransportFactory g_factory;
} // namespace

std::string DevicePath(const std::string& portName)
{
    if (!portName.empty() && portName[0] == '/')
        return portName;
    int n = ComNumber(portName);
    if (n <= 0)
        return {};
    for (const std::string& device : reg::ValueNames(reg::Root::LocalMachine, kSerialMapKey)) {
        auto com = reg::GetString(reg::Root::LocalMachine, kSerialMapKey, device);
        if (com && ComNumber(*com) == n && !device.empty())
            return device;
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool MapComPort(int com, const std::string& device)
{
    if (com <= 0 || device.empty())
        return false;
    for (const std::string& other : reg::ValueNames(reg::Root::LocalMachine, kSerialMapKey)) {
        auto mapped = reg::GetString(reg::Root::LocalMachine, kSerialMapKey, other);
        if (other != device && mapped && ComNumber(*mapped) == com)
            reg::DeleteValue(reg::Root::LocalMachine, kSerialMapKey, other);
    }
    return reg::SetString(reg::Root::LocalMachine, kSerialMapKey, device, "COM" + std::to_string(com));
}

bool ClearComPort(const std::string& device)
{
    return reg::DeleteValue(reg::Root::LocalMachine, kSerialMapKey, device);
}

TransportFactory SetTransportFactory(TransportFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    std::swap(g_factory, factory);
    return factory;
}

// -- Terminal transport ----------------------------------------------------

namespace {

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

class TerminalTransport : public Transport {
public:
    explicit TerminalTransport(std::string path) : path_(std::move(path)) {}
    ~TerminalTransport() override { Close(); }

    bool Open() override
    {
        if (fd_ >= 0)
            return Fail("already open");
        int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Fail(ErrnoText(path_.c_str()));
        struct termios2 t {};
        if (::ioctl(fd, TCGETS2, &t) != 0) {
            error_ = path_ + ": not a usable terminal (" + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        // Not shared: a second opener (of ours) is refused while we hold it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error_ = path_ + ": in use";
            ::close(fd);
            return false;
        }
        ::ioctl(fd, TIOCEXCL);
        int efd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (efd < 0) {
            error_ = ErrnoText("eventfd");
            ::close(fd);
            return false;
        }
        fd_ = fd;
        wake_ = efd;
        hungUp_ = false;
        return true;
    }

    void Close() override
    {
        if (fd_ >= 0) {
            ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
            fd_ = -1;
        }
        if (wake_ >= 0) {
            ::close(wake_);
            wake_ = -1;
        }
    }

    bool IsOpen() const override { return fd_ >= 0; }

    bool Configure(const Dcb& dcb) override
    {
        if (fd_ < 0)
            return Fail("not open");
        struct termios2 t {};
        if (::ioctl(fd_, TCGETS2, &t) != 0)
            return Fail(ErrnoText("TCGETS2"));
        if (dcb.BaudRate == 0)
            return Fail("baud rate 0");
        tcflag_t size;
        switch (dcb.ByteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return Fail("data bits " + std::to_string(dcb.ByteSize));
        }
        // Raw line: no echo, no line editing, no output or input translation.
        t.c_iflag &=
            ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        t.c_cflag |= CREAD | CLOCAL | size | BOTHER;
        t.c_ispeed = t.c_ospeed = dcb.BaudRate;
        switch (dcb.Parity) {
        case NOPARITY:
            break;
        case ODDPARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return Fail("parity " + std::to_string(dcb.Parity));
        }
        switch (dcb.StopBits) {
        case ONESTOPBIT:
            break;
        case TWOSTOPBITS:
            t.c_cflag |= CSTOPB;
            break;
        case ONE5STOPBITS:
            if (dcb.ByteSize != 5)
                return Fail("1.5 stop bits need 5 data bits");
            t.c_cflag |= CSTOPB;
            break;
        default:
            return Fail("stop bits " + std::to_string(dcb.StopBits));
        }
        if (dcb.fParity && dcb.Parity != NOPARITY)
            t.c_iflag |= INPCK;
        if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
            t.c_cflag |= CRTSCTS;
        if (dcb.fOutX)
            t.c_iflag |= IXON;
        if (dcb.fInX)
            t.c_iflag |= IXOFF;
        t.c_cc[VSTART] = cc_t(dcb.XonChar);
        t.c_cc[VSTOP] = cc_t(dcb.XoffChar);
        xon_ = BYTE(dcb.XonChar);
        xoff_ = BYTE(dcb.XoffChar);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd_, TCSETS2, &t) != 0)
            return Fail(ErrnoText("TCSETS2"));
        // Modem lines follow their control mode; a pseudo-terminal has none,
        // which is no error.
        if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE)
            SetLine(TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE);
        if (dcb.fRtsControl == RTS_CONTROL_DISABLE || dcb.fRtsControl == RTS_CONTROL_ENABLE)
            SetLine(TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
        return true;
    }

    long Write(const BYTE* data, size_t n, Millis timeout) override
    {
        if (fd_ < 0)
            return Fail("not open"), -1;
        size_t done = 0;
        Millis deadline = timeout < 0 ? kForever : Now() + timeout;
        while (done < n) {
            ssize_t k = ::write(fd_, data + done, n - done);
            if (k > 0) {
                done += size_t(k);
                continue;
            }
            if (k < 0 && errno != EAGAIN && errno != EINTR)
                return Fail(ErrnoText("write")), -1;
            Millis left = deadline == kForever ? -1 : deadline - Now();
            if (deadline != kForever && left <= 0)
                break;
            pollfd p{fd_, POLLOUT, 0};
            int r = ::poll(&p, 1, int(std::min<Millis>(left < 0 ? 1000 : left, 1000)));
            if (r < 0 && errno != EINTR)
                return Fail(ErrnoText("poll")), -1;
        }
        return long(done);
    }

    long Drain(Millis timeout) override
    {
        if (fd_ < 0)
            return Fail("not open"), -1;
        if (timeout >= 0) {
            // Watch the queue so the wait keeps its limit; the UART's own
            // few bytes are left to the final drain below.
            const Millis deadline = Now() + timeout;
            for (;;) {
                int queued = 0;
                if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
                    return Fail(ErrnoText("TIOCOUTQ")), -1;
                if (queued <= 0)
                    break;
                if (Now() >= deadline)
                    return queued;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        while (::ioctl(fd_, TCSBRK, 1) != 0) {
            if (errno != EINTR)
                return Fail(ErrnoText("drain")), -1;
        }
        return 0;
    }

    bool SendAhead(BYTE b) override
    {
        if (fd_ < 0)
            return Fail("not open");
        // The terminal sends its start and stop characters ahead of its
        // queue; any other byte waits its turn (the queue is empty once every
        // write has drained).
        if (b == xon_ || b == xoff_) {
            if (::ioctl(fd_, TCXONC, b == xon_ ? TCION : TCIOFF) != 0)
                return Fail(ErrnoText("TCXONC"));
        } else if (Write(&b, 1, kForever) != 1) {
            return false;
        }
        return Drain(kForever) == 0;
    }

    long ReadSome(BYTE* data, size_t n, Millis timeout) override
    {
        if (fd_ < 0)
            return Fail("not open"), -1;
        if (n == 0)
            return 0;
        Millis deadline = timeout < 0 ? kForever : Now() + timeout;
        for (;;) {
            ssize_t k = ::read(fd_, data, n);
            if (k > 0)
                return long(k);
            if (k < 0 && errno != EAGAIN && errno != EINTR)
                return Fail(ErrnoText("read")), -1;
            Millis left = deadline == kForever ? -1 : deadline - Now();
            if (deadline != kForever && left <= 0)
                return 0;
            int r = WaitReadable(left, deadline == kForever);
            if (r < 0)
                return -1;
            if (r == 0 && deadline == kForever)
                return 0; // cancelled
        }
    }

    long InQueue() override
    {
        int n = 0;
        if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0)
            return -1;
        return n;
    }

    bool Flush(bool receive, bool transmit) override
    {
        if (fd_ < 0)
            return Fail("not open");
        // Only bytes still in this port's own output queue are dropped
        // (those a timed-out write left). A pseudo-terminal keeps none there:
        // what it sent waits in the far end's input, which is not ours to
        // discard.
        int queued = 0;
        if (transmit && (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0))
            transmit = false;
        if (!receive && !transmit)
            return true;
        int which = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
        if (::ioctl(fd_, TCFLSH, which) != 0)
            return Fail(ErrnoText("TCFLSH"));
        return true;
    }

    bool SetDtr(bool on) override { return SetLine(TIOCM_DTR, on); }
    bool SetRts(bool on) override { return SetLine(TIOCM_RTS, on); }

    bool WaitInput(Millis timeout) override
    {
        if (fd_ < 0)
            return false;
        if (InQueue() > 0)
            return true;
        return WaitReadable(timeout, true) > 0;
    }

    void Cancel() override
    {
        if (wake_ >= 0) {
            uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
        }
    }

    std::string LastError() const override { return error_; }

    bool Counters(LineCounters& c) override
    {
        serial_icounter_struct ic{};
        if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &ic) != 0)
            return false;
        c.cts = ic.cts;
        c.dsr = ic.dsr;
        c.ring = ic.rng;
        c.cd = ic.dcd;
        c.breaks = ic.brk;
        c.framing = ic.frame;
        c.overrun = ic.overrun + ic.buf_overrun;
        c.parity = ic.parity;
        return true;
    }

    bool HungUp() const override { return hungUp_; }

    bool ModemStatus(DWORD& status) override
    {
        if (fd_ < 0)
            return Fail("not open");
        int bits = 0;
        // A pseudo-terminal refuses TIOCMGET: it has no modem lines.
        if (::ioctl(fd_, TIOCMGET, &bits) != 0)
            return Fail(ErrnoText("modem status"));
        status = (bits & TIOCM_CTS ? MS_CTS_ON : 0) | (bits & TIOCM_DSR ? MS_DSR_ON : 0) |
                 (bits & TIOCM_RI ? MS_RING_ON : 0) | (bits & TIOCM_CD ? MS_RLSD_ON : 0);
        return true;
    }

private:
    bool Fail(std::string why)
    {
        error_ = std::move(why);
        return false;
    }

    bool SetLine(int bit, bool on)
    {
        if (fd_ < 0)
            return Fail("not open");
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
            return Fail(ErrnoText("modem lines"));
        return true;
    }

    // 1 readable, 0 time-out or cancelled, -1 error. Only waits a thread may
    // need to leave early (input watch, read without limit) take the wake-up.
    int WaitReadable(Millis timeout, bool cancellable)
    {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = ::poll(p, cancellable ? 2 : 1, timeout < 0 ? -1 : int(std::min<Millis>(timeout, 0x7FFFFFFF)));
        if (r < 0) {
            if (errno == EINTR)
                return 0;
            Fail(ErrnoText("poll"));
            return -1;
        }
        if (cancellable && (p[1].revents & POLLIN)) {
            uint64_t v;
            (void)!::read(wake_, &v, sizeof v);
            return 0;
        }
        if (p[0].revents & (POLLERR | POLLNVAL)) {
            // A pseudo-terminal whose master closed reports this too.
            hungUp_ = true;
            Fail("device error");
            return -1;
        }
        if (p[0].revents & POLLHUP) {
            // The far end of a pseudo-terminal went away: nothing will come.
            hungUp_ = true;
            if (timeout > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<Millis>(timeout, 10)));
            return 0;
        }
        return r > 0 ? 1 : 0;
    }

    std::string path_;
    int fd_ = -1;
    int wake_ = -1;
    bool hungUp_ = false;
    BYTE xon_ = 0x11, xoff_ = 0x13;
    std::string error_;
};

} // namespace

std::shared_ptr<Transport> MakeTerminalTransport(const std::string& devicePath)
{
    return std::make_shared<TerminalTransport>(devicePath);
}

// -- Port ------------------------------------------------------------------

Port::~Port()
{
    Close();
}

bool Port::Fail(std::string why) const
{
    error_ = std::move(why);
    return false;
}

bool Port::Open(const std::string& portName)
{
    Close();
    std::shared_ptr<Transport> t;
    {
        TransportFactory f;
        {
            std::lock_guard lock(g_factoryMutex);
            f = g_factory;
        }
        if (f)
            t = f(portName);
    }
    if (!t) {
        std::string path = DevicePath(portName);
        if (path.empty())
            return Fail("not a port name: " + portName);
        t = MakeTerminalTransport(path);
    }
    name_ = portName;
    return Open(std::move(t));
}

bool Port::Open(std::shared_ptr<Transport> transport)
{
    if (transport_)
        Close();
    if (!transport)
        return Fail("no transport");
    if (!transport->Open())
        return Fail(transport->LastError().empty() ? "cannot open " + name_ : transport->LastError());
    Dcb initial; // what a freshly opened port reports: 9600 8N1, DTR and RTS on
    if (!transport->Configure(initial)) {
        std::string why = transport->LastError();
        transport->Close();
        return Fail(why);
    }
    transport_ = std::move(transport);
    dcb_ = initial;
    timeouts_ = Timeouts{};
    error_.clear();
    return true;
}

void Port::Close()
{
    if (transport_) {
        transport_->Cancel();
        transport_->Close();
        transport_.reset();
    }
}

bool Port::IsOpen() const
{
    return transport_ && transport_->IsOpen();
}

bool Port::SetupComm(DWORD inQueue, DWORD outQueue)
{
    if (!IsOpen())
        return Fail("port not open");
    inQueue_ = inQueue;
    outQueue_ = outQueue;
    return true;
}

bool Port::GetCommState(Dcb& dcb) const
{
    if (!IsOpen())
        return Fail("port not open");
    dcb = dcb_;
    return true;
}

bool Port::SetCommState(const Dcb& dcb)
{
    if (!IsOpen())
        return Fail("port not open");
    if (!transport_->Configure(dcb))
        return Fail(transport_->LastError());
    dcb_ = dcb;
    return true;
}

bool Port::GetCommTimeouts(Timeouts& t) const
{
    if (!IsOpen())
        return Fail("port not open");
    t = timeouts_;
    return true;
}

bool Port::SetCommTimeouts(const Timeouts& t)
{
    if (!IsOpen())
        return Fail("port not open");
    timeouts_ = t;
    return true;
}

bool Port::PurgeComm(DWORD flags)
{
    if (!IsOpen())
        return Fail("port not open");
    // Reads and writes here are synchronous: an abort can only concern a
    // thread waiting for input, which is woken.
    if (flags & (PURGE_RXABORT | PURGE_TXABORT))
        transport_->Cancel();
    if (!transport_->Flush(flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR))
        return Fail(transport_->LastError());
    return true;
}

bool Port::ReadFile(BYTE* buffer, size_t count, size_t& read)
{
    read = 0;
    if (!IsOpen())
        return Fail("port not open");
    if (count == 0)
        return true;
    const Timeouts& t = timeouts_;
    auto take = [&](Millis wait) -> long {
        long k = transport_->ReadSome(buffer + read, count - read, wait);
        if (k < 0)
            Fail(transport_->LastError());
        else
            read += size_t(k);
        return k;
    };
    if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0)
        return take(0) >= 0;
    if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == kMaxDword &&
        t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < kMaxDword)
        return take(t.ReadTotalTimeoutConstant) >= 0;

    const bool totalLimit = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    const Millis total = Millis(t.ReadTotalTimeoutMultiplier) * Millis(count) + Millis(t.ReadTotalTimeoutConstant);
    const bool intervalLimit = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != kMaxDword;
    const Millis start = transport_->Now();
    while (read < count) {
        Millis wait = kForever;
        if (totalLimit) {
            wait = total - (transport_->Now() - start);
            if (wait <= 0)
                break;
        }
        if (intervalLimit && read > 0)
            wait = wait == kForever ? Millis(t.ReadIntervalTimeout) : std::min<Millis>(wait, t.ReadIntervalTimeout);
        long k = take(wait);
        if (k < 0)
            return false;
        if (k == 0)
            break;
    }
    return true;
}

bool Port::WriteFile(const BYTE* data, size_t count, size_t& written)
{
    written = 0;
    if (!IsOpen())
        return Fail("port not open");
    const Timeouts& t = timeouts_;
    Millis limit = kForever;
    if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
        limit = Millis(t.WriteTotalTimeoutMultiplier) * Millis(count) + Millis(t.WriteTotalTimeoutConstant);
    const Millis start = transport_->Now();
    long k = transport_->Write(data, count, limit);
    if (k < 0)
        return Fail(transport_->LastError());
    // The write is complete once the bytes have left, as a Windows serial
    // write is: nothing of it then waits where the next purge could drop it.
    Millis left = limit == kForever ? kForever : std::max<Millis>(0, limit - (transport_->Now() - start));
    long unsent = transport_->Drain(left);
    if (unsent < 0)
        return Fail(transport_->LastError());
    if (unsent > 0) {
        // Timed out: what did not leave is dropped and not counted.
        transport_->Flush(false, true);
        k = std::max<long>(0, k - unsent);
    }
    written = size_t(k);
    return true;
}

bool Port::TransmitCommChar(char c)
{
    if (!IsOpen())
        return Fail("port not open");
    return transport_->SendAhead(BYTE(c)) || Fail(transport_->LastError());
}

bool Port::SetDtr(bool on)
{
    if (!IsOpen())
        return Fail("port not open");
    return transport_->SetDtr(on) || Fail(transport_->LastError());
}

bool Port::SetRts(bool on)
{
    if (!IsOpen())
        return Fail("port not open");
    return transport_->SetRts(on) || Fail(transport_->LastError());
}

long Port::InQueue() const
{
    return IsOpen() ? transport_->InQueue() : -1;
}

bool Port::WaitForInput(Millis timeout)
{
    if (!IsOpen())
        return Fail("port not open");
    return transport_->WaitInput(timeout);
}

bool Port::GetLineCounters(LineCounters& counters) const
{
    return IsOpen() && transport_->Counters(counters);
}

bool Port::GetCommModemStatus(DWORD& status) const
{
    if (!IsOpen())
        return Fail("port not open");
    if (!transport_->ModemStatus(status))
        return Fail(transport_->LastError().empty() ? "no modem lines" : transport_->LastError());
    return true;
}

bool Port::HungUp() const
{
    return IsOpen() && transport_->HungUp();
}

void Port::CancelWait()
{
    if (transport_)
        transport_->Cancel();
}

void Port::Sleep(Millis ms)
{
    if (transport_)
        transport_->Sleep(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Millis Port::Now() const
{
    return transport_ ? transport_->Now() : SteadyNow();
}

std::string Port::LastError() const
{
    return error_;
}

// -- Pseudo-terminals ------------------------------------------------------

std::optional<PseudoTerminal> OpenPseudoTerminal(std::string* error)
{
    auto fail = [&](const char* what, PseudoTerminal& p) -> std::optional<PseudoTerminal> {
        if (error)
            *error = ErrnoText(what);
        ClosePseudoTerminal(p);
        return std::nullopt;
    };
    PseudoTerminal p;
    p.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0)
        return fail("posix_openpt", p);
    if (::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0)
        return fail("grantpt", p);
    char name[128];
    if (::ptsname_r(p.master, name, sizeof name) != 0)
        return fail("ptsname", p);
    p.slavePath = name;
    p.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave < 0)
        return fail("open slave", p);
    // Raw both ways until the host sets its own mode.
    for (int fd : {p.master, p.slave}) {
        struct termios2 t {};
        if (::ioctl(fd, TCGETS2, &t) != 0)
            return fail("TCGETS2", p);
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD | CLOCAL;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd, TCSETS2, &t) != 0)
            return fail("TCSETS2", p);
    }
    return p;
}

void ClosePseudoTerminal(PseudoTerminal& pty)
{
    if (pty.slave >= 0)
        ::close(pty.slave);
    if (pty.master >= 0)
        ::close(pty.master);
    pty.slave = pty.master = -1;
}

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
    std::shared_ptr<DeviceEnd> device;
    {
        std::lock_guard lock(mutex_);
        device = device_;
    }
    return device ? device->Baud() : 0;
}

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
        if (!open_ || dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8)
            return false;
        dcb_ = dcb;
        Record({0, Event::Configure, {}});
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

long VirtualLine::SendQueued(bool anyThread)
{
    if (!anyThread) {
        // Another thread (a receive thread) never waits on the delivery.
        std::lock_guard lock(mutex_);
        if (toDevice_.empty() || writer_ != std::this_thread::get_id())
            return 0;
    }
    std::lock_guard order(deliverMutex_);
    for (;;) {
        Outgoing piece;
        {
            std::lock_guard lock(mutex_);
            if (!open_)
                return -1;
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
    Deliver(piece);
    return true;
}

long VirtualLine::ReadSome(BYTE* data, size_t n, Millis timeout)
{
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
            now_ += timeout;
            return 0;
        }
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
    if (!toHost_.empty() && (timeout < 0 || toHost_.front().at <= now_ + timeout)) {
        now_ = toHost_.front().at;
        return true;
    }
    if (timeout >= 0) {
        now_ += timeout;
        return false;
    }
    cv_.wait(lock, [&] { return cancel_ || !open_ || !toHost_.empty(); });
    bool got = !cancel_ && open_;
    cancel_ = false;
    if (got)
        now_ = std::max(now_, toHost_.front().at);
    return got;
}

void VirtualLine::Cancel()
{
    {
        std::lock_guard lock(mutex_);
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
    if (ms > 0)
        now_ += ms;
}

} // namespace plat::serial
