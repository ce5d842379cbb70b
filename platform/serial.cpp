/*
 * Gives drivers a Windows-style serial port on top of an exchangeable Transport. Opening turns a
 * name into a transport, from the registered factory or else from a device path found through the
 * registry map, then applies default settings before the port counts as open. After that the port
 * keeps its own copy of the line settings and time-outs, turns the time-outs into waits, and
 * passes the work on. A transport's failure text is copied into the port, where it stays until a
 * later failure or a successful open.
 */
#include "platform/serial.h"

#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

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
    // "COM" plus one to five digits: n can reach 99999 at most, so the sum below cannot overflow
    // an int.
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
    // "com12" gives 1, then 1 * 10 + 2 = 12. "COM0" gives 0 and so counts as no port.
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
    // Numbers are compared, not text, so "com03" finds an entry "COM3". The first match wins; with
    // none, COM3 becomes /dev/ttyS2.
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
    // Other devices lose the number first, or DevicePath could find the older entry and open the
    // wrong device. A device has one value, so storing a new number replaces its old one.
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
    // After the swap the parameter holds the previous factory, so a caller can put it back later.
    // An empty factory turns the lookup off.
    std::swap(g_factory, factory);
    return factory;
}

// -- Port ------------------------------------------------------------------

Port::~Port()
{
    Close();
}

// Returns false so that a caller can record the reason and leave in one statement. It is const,
// with error_ mutable, because the const getters fail through it too.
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
        // The factory is copied under the lock and called outside it: one that itself calls
        // SetTransportFactory would otherwise deadlock on the mutex.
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
    // Set before opening because the other Open puts name_ into its message when the transport
    // gives no text.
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
    // Stored only now: a transport that failed to open or to take the settings never becomes the
    // port's. Time-outs start at zero, so reads and writes have no limit until SetCommTimeouts.
    transport_ = std::move(transport);
    dcb_ = initial;
    timeouts_ = Timeouts{};
    error_.clear();
    return true;
}

void Port::Close()
{
    if (transport_) {
        // Cancel comes first, because a closed terminal transport has no wake-up descriptor left
        // to signal.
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
    // Updated only after the transport accepts, so GetCommState keeps reporting the last accepted
    // settings.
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
    // Each call appends behind the bytes already read and asks only for the remainder; a failure
    // leaves read at the count so far.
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
    // Worked in 64 bits, so large DWORD values do not wrap. Multiplier 10, count 5 and constant
    // 100 give 150 ms.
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
        // With 150 ms in total, 60 gone and an interval of 20, the wait is 20 once a byte has
        // come, but 90 before the first one.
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
    // The drain gets what the write left over: of 200 ms with 30 used, 170. The floor of 0 matters
    // because a negative wait means no limit.
    long unsent = transport_->Drain(left);
    if (unsent < 0)
        return Fail(transport_->LastError());
    if (unsent > 0) {
        // Timed out: what did not leave is dropped and not counted.
        transport_->Flush(false, true);
        // 50 bytes taken with 12 unsent count as 38. Older bytes in the queue could make unsent
        // exceed k, and a negative count would turn huge as size_t.
        k = std::max<long>(0, k - unsent);
    }
    written = size_t(k);
    return true;
}

bool Port::TransmitCommChar(char c)
{
    if (!IsOpen())
        return Fail("port not open");
    // Fail runs only when the transport reports false, and it returns false itself, so success
    // leaves error_ alone.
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
    // A false for time-out or cancel sets no new error text, so LastError may still show an older
    // failure.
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
    // A transport may keep its own time, so readings taken on either side of an open or close
    // should not be subtracted from each other.
    return transport_ ? transport_->Now() : SteadyNow();
}

std::string Port::LastError() const
{
    return error_;
}

} // namespace plat::serial
