/*
 * Drives a Linux terminal device as a serial line, and makes pseudo-terminals to stand in for one.
 * The device is opened non-blocking: reads and writes try first, then wait in poll until a
 * deadline and try again. A second descriptor, an eventfd, lets another thread end a cancellable
 * wait. Open must succeed before the line can be configured or used, and error_ holds the text of
 * the last recorded failure.
 */
#include "platform/serial.h"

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

// -- Terminal transport ----------------------------------------------------

namespace {

// Reads errno, so it must run before another call can change it.
std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Open while fd_ is not negative; fd_ and wake_ are set together and closed together.
class TerminalTransport : public Transport {
public:
    explicit TerminalTransport(std::string path) : path_(std::move(path)) {}
    ~TerminalTransport() override { Close(); }

    bool Open() override
    {
        if (fd_ >= 0)
            return Fail("already open");
        // O_NONBLOCK keeps the open from waiting for a carrier and makes an idle read or a full
        // write return at once; O_NOCTTY keeps the device from becoming the process's controlling
        // terminal.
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
        // The descriptors are stored only once every step has worked, so a failed open leaves the
        // object closed with nothing to release.
        fd_ = fd;
        wake_ = efd;
        hungUp_ = false;
        return true;
    }

    void Close() override
    {
        // Exclusive mode belongs to the terminal, not the descriptor. It is lifted before the
        // close, since another holder, such as a simulator keeping the slave side open, would keep
        // the terminal and its flag alive and block the next open.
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
        // All edits go to this copy and reach the line in one TCSETS2 call, so a refused value
        // returns with the line settings unchanged.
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
        // BOTHER makes the kernel take the rate as a plain number from the speed fields, and
        // CLOCAL makes it ignore the carrier line.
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
            // CMSPAR fixes the parity bit: with PARODD it is always 1, without it always 0.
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
            // The kernel has one flag for longer stop bits; with 5 data bits a common UART sends
            // 1.5 for it.
            if (dcb.ByteSize != 5)
                return Fail("1.5 stop bits need 5 data bits");
            t.c_cflag |= CSTOPB;
            break;
        default:
            return Fail("stop bits " + std::to_string(dcb.StopBits));
        }
        // With IGNPAR and PARMRK cleared above, a byte that fails the check is read as NUL.
        if (dcb.fParity && dcb.Parity != NOPARITY)
            t.c_iflag |= INPCK;
        // CRTSCTS covers both directions, so asking for either half turns on both.
        if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
            t.c_cflag |= CRTSCTS;
        if (dcb.fOutX)
            t.c_iflag |= IXON;
        if (dcb.fInX)
            t.c_iflag |= IXOFF;
        t.c_cc[VSTART] = cc_t(dcb.XonChar);
        t.c_cc[VSTOP] = cc_t(dcb.XoffChar);
        // Kept so that SendAhead recognises the flow-control bytes now in force.
        xon_ = BYTE(dcb.XonChar);
        xoff_ = BYTE(dcb.XoffChar);
        // A read returns at once, with 0 when nothing waits; ReadSome therefore treats 0 as
        // nothing yet, not as an end of file.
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
        // The comma keeps Fail's side effect and makes the value -1; its own false would return as
        // 0, a valid count.
        if (fd_ < 0)
            return Fail("not open"), -1;
        size_t done = 0;
        Millis deadline = timeout < 0 ? kForever : Now() + timeout;
        while (done < n) {
            // Tried before the time is checked, so even a time-out of 0 writes what fits.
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
            // One turn waits 1000 ms at most, then the write is tried again: 2500 ms without room
            // becomes waits of 1000, 1000 and about 500.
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
                // Checked after the queue, so a time-out of 0 still recognises an empty queue.
                if (Now() >= deadline)
                    return queued;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // A non-zero argument sends no break but waits for the output to leave, as tcdrain does. A
        // signal only restarts the wait.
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
            // TCION sends the start character and TCIOFF the stop character; neither changes this
            // side's own output.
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
            // Read first, so a time-out of 0 still takes bytes that already wait.
            ssize_t k = ::read(fd_, data, n);
            if (k > 0)
                return long(k);
            if (k < 0 && errno != EAGAIN && errno != EINTR)
                return Fail(ErrnoText("read")), -1;
            Millis left = deadline == kForever ? -1 : deadline - Now();
            if (deadline != kForever && left <= 0)
                return 0;
            // A 0 sends a read with a deadline round again until its time is up, but ends a read
            // without one, also after a signal or a hang-up.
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
        // (those a timed-out write left). On a pseudo-terminal the kernel's
        // output flush empties what the far end has not read yet, bytes that
        // were sent; its output queue always reads empty, so it is never
        // flushed.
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
        // Waiting bytes win over a pending cancel, which stays for the next cancellable wait.
        if (InQueue() > 0)
            return true;
        return WaitReadable(timeout, true) > 0;
    }

    void Cancel() override
    {
        if (wake_ >= 0) {
            // An eventfd stays readable until it is read, so a cancel that arrives just before the
            // wait begins is not lost, and several in a row merge into one.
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
        // Sets or clears just the lines in the mask, so DTR and RTS do not disturb each other.
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
            return Fail(ErrnoText("modem lines"));
        return true;
    }

    // 1 readable, 0 time-out or cancelled, -1 error. Only waits a thread may
    // need to leave early (input watch, read without limit) take the wake-up.
    int WaitReadable(Millis timeout, bool cancellable)
    {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Passing a count of 1 hides the wake-up entry from poll. Long waits are cut to the
        // largest int.
        int r = ::poll(p, cancellable ? 2 : 1, timeout < 0 ? -1 : int(std::min<Millis>(timeout, 0x7FFFFFFF)));
        if (r < 0) {
            if (errno == EINTR)
                return 0;
            Fail(ErrnoText("poll"));
            return -1;
        }
        // Checked before the input: a cancel ends the wait even when bytes came too, and they stay
        // for the next read. Reading v sets the counter back to zero.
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
            // poll returns at once after a hang-up, so without this pause ReadSome would spin
            // until its deadline. A wait of 4 ms pauses 4, one of 500 pauses 10.
            if (timeout > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<Millis>(timeout, 10)));
            return 0;
        }
        return r > 0 ? 1 : 0;
    }

    std::string path_;
    int fd_ = -1;
    int wake_ = -1;
    // Stays true until the next successful Open; Close leaves it.
    bool hungUp_ = false;
    BYTE xon_ = 0x11, xoff_ = 0x13;
    std::string error_;
};

} // namespace

std::shared_ptr<Transport> MakeTerminalTransport(const std::string& devicePath)
{
    return std::make_shared<TerminalTransport>(devicePath);
}

// -- Pseudo-terminals ------------------------------------------------------

std::optional<PseudoTerminal> OpenPseudoTerminal(std::string* error)
{
    auto fail = [&](const char* what, PseudoTerminal& p) -> std::optional<PseudoTerminal> {
        // The message is made before ClosePseudoTerminal, whose close calls could change errno.
        if (error)
            *error = ErrnoText(what);
        ClosePseudoTerminal(p);
        return std::nullopt;
    };
    // Both descriptors start at -1, so a failure at any step closes only what was opened.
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
        // These descriptors block, so a read waits for at least one byte.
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
    // Marks both as closed, so that a second call does nothing.
    pty.slave = pty.master = -1;
}

} // namespace plat::serial
