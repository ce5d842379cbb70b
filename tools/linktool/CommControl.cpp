/*
 * Drives a serial line. Line settings and handshaking are only stored while the port is closed;
 * while it is open they are applied at once and put back if the line refuses them.
 * SetPortOpen(true) configures the line and starts a thread running ReceiveLoop, which appends
 * what arrives to m_in. Input() takes bytes from there on the caller's thread, so m_in is guarded
 * by m_inMutex. Both sides report through Fire, which queues events to the control's thread, where
 * OnComm is called.
 */
#include "tools/linktool/CommControl.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// The control's own error texts.
const char* kInvalidValue = "Invalid property value";
const char* kInvalidPort = "Invalid port number";
const char* kPortOpen = "Port already open";
const char* kNotOpen = "Operation valid only when the port is open";
const char* kNotAvailable = "The port is not available";
const char* kBadState = "Could not set comm state, there may be one or more invalid communications parameters";

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    // getline gives no empty part after a final comma; adding it makes "9600,n,8," four parts, the
    // last one empty.
    if (!s.empty() && s.back() == ',')
        parts.emplace_back();
    return parts;
}

bool ToInt(const std::string& s, long& v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    // strtol has to stop at the end of the text, so 8x is refused; empty text is caught above, as
    // it would pass this test.
    return end && *end == 0;
}

} // namespace

CommControl::CommControl(QObject* parent) : QObject(parent) {}

CommControl::~CommControl()
{
    SetPortOpen(false);
}

bool CommControl::Refuse(const std::string& description)
{
    m_error = description;
    return false;
}

// Takes baud rate, parity, data bits and stop bits: 9600,n,8,1 gives no parity, 8 bits and one
// stop bit. dcb may be partly filled when the result is false.
bool CommControl::ParseSettings(const std::string& text, plat::serial::Dcb& dcb)
{
    std::vector<std::string> p = Split(text);
    if (p.size() != 4)
        return false;
    long baud = 0, bits = 0;
    if (!ToInt(p[0], baud) || baud <= 0 || !ToInt(p[2], bits) || bits < 5 || bits > 8 || p[1].size() != 1)
        return false;
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = BYTE(bits);
    switch (std::toupper(static_cast<unsigned char>(p[1][0]))) {
    case 'N':
        dcb.Parity = plat::serial::NOPARITY;
        break;
    case 'E':
        dcb.Parity = plat::serial::EVENPARITY;
        break;
    case 'O':
        dcb.Parity = plat::serial::ODDPARITY;
        break;
    case 'M':
        dcb.Parity = plat::serial::MARKPARITY;
        break;
    case 'S':
        dcb.Parity = plat::serial::SPACEPARITY;
        break;
    default:
        return false;
    }
    dcb.fParity = dcb.Parity != plat::serial::NOPARITY;
    if (p[3] == "1")
        dcb.StopBits = plat::serial::ONESTOPBIT;
    else if (p[3] == "2")
        dcb.StopBits = plat::serial::TWOSTOPBITS;
    else
        return false; // 1.5 stop bits: the line cannot make them
    return true;
}

plat::serial::Dcb CommControl::LineSettings() const
{
    plat::serial::Dcb dcb;
    ParseSettings(m_settings, dcb);
    dcb.fOutX = dcb.fInX = m_handshaking == 1 || m_handshaking == 3;
    dcb.fOutxCtsFlow = m_handshaking == 2 || m_handshaking == 3;
    // With RTS/CTS handshaking, values 2 and 3, the line drives RTS itself and RTSEnable has no
    // effect.
    dcb.fRtsControl = dcb.fOutxCtsFlow ? plat::serial::RTS_CONTROL_HANDSHAKE
                      : RTSEnable      ? plat::serial::RTS_CONTROL_ENABLE
                                       : plat::serial::RTS_CONTROL_DISABLE;
    dcb.fDtrControl = DTREnable ? plat::serial::DTR_CONTROL_ENABLE : plat::serial::DTR_CONTROL_DISABLE;
    return dcb;
}

bool CommControl::SetCommPort(int port)
{
    if (PortOpen())
        return Refuse(kPortOpen);
    if (port < 1 || port > 255)
        return Refuse(kInvalidPort);
    m_port = port;
    return true;
}

bool CommControl::SetSettings(const std::string& settings)
{
    plat::serial::Dcb dcb;
    if (!ParseSettings(settings, dcb))
        return Refuse(kInvalidValue);
    std::string previous = m_settings;
    // LineSettings reads the members, so the new text has to be in place before it is called.
    m_settings = settings;
    if (PortOpen() && !m_line.SetCommState(LineSettings())) {
        m_settings = previous;
        return Refuse(kBadState);
    }
    return true;
}

bool CommControl::SetHandshaking(int handshaking)
{
    if (handshaking < 0 || handshaking > 3)
        return Refuse(kInvalidValue);
    int previous = m_handshaking;
    m_handshaking = handshaking;
    if (PortOpen() && !m_line.SetCommState(LineSettings())) {
        m_handshaking = previous;
        return Refuse(kBadState);
    }
    return true;
}

bool CommControl::PortOpen() const
{
    return m_line.IsOpen();
}

bool CommControl::SetPortOpen(bool open)
{
    // Opening an open port is an error, closing a closed one is not, so the destructor can close
    // without asking.
    if (open == PortOpen()) {
        if (open)
            return Refuse(kPortOpen);
        return true;
    }
    if (!open) {
        // m_stop is set before the wait is cancelled, so the woken loop sees it and leaves; the
        // join comes before Close because the loop still uses the line.
        m_stop = true;
        m_line.CancelWait();
        if (m_receiver.joinable())
            m_receiver.join();
        m_line.Close();
        std::lock_guard lock(m_inMutex);
        m_in.clear();
        return true;
    }
    if (!m_line.Open("COM" + std::to_string(m_port))) {
        std::string why = m_line.LastError();
        return Refuse(std::string(kNotAvailable) + (why.empty() ? "" : " (" + why + ")"));
    }
    m_line.SetupComm(DWORD(InBufferSize), DWORD(OutBufferSize));
    if (!m_line.SetCommState(LineSettings())) {
        m_line.Close();
        return Refuse(kBadState);
    }
    // A read takes what has arrived, at once.
    plat::serial::Timeouts t;
    t.ReadIntervalTimeout = plat::serial::kMaxDword;
    t.WriteTotalTimeoutConstant = 5000;
    m_line.SetCommTimeouts(t);
    m_line.PurgeComm(plat::serial::PURGE_RXCLEAR | plat::serial::PURGE_TXCLEAR);
    // Cleared before the thread starts, or the value left by the last close would end the loop at
    // once.
    m_stop = false;
    m_receiver = std::thread([this] { ReceiveLoop(); });
    return true;
}

std::string CommControl::Input()
{
    std::lock_guard lock(m_inMutex);
    std::string taken;
    // An InputLen of 0 or less takes everything; with 4, ABCDEF gives ABCD and leaves EF.
    if (InputLen <= 0 || size_t(InputLen) >= m_in.size()) {
        taken.swap(m_in);
    } else {
        taken = m_in.substr(0, size_t(InputLen));
        m_in.erase(0, size_t(InputLen));
    }
    return taken;
}

bool CommControl::Output(const std::string& bytes)
{
    if (!PortOpen())
        return Refuse(kNotOpen);
    // False is returned only for a closed port; data over the buffer size, or a write that fails
    // or falls short, is reported by the event alone.
    if (OutBufferSize > 0 && bytes.size() > size_t(OutBufferSize)) {
        Fire(comEventTxFull);
        return true;
    }
    size_t written = 0;
    if (!m_line.WriteFile(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), written) ||
        written < bytes.size()) {
        Fire(comEventTxFull);
        return true;
    }
    if (SThreshold > 0)
        Fire(comEvSend);
    return true;
}

// Events are delivered on the control's thread, one at a time, in order.
void CommControl::Fire(int code, const std::string& description)
{
    // The control may be gone when the event's turn comes; the QPointer is then null. Code and
    // error text are set just before OnComm, so the handler sees those of its own event.
    QPointer<CommControl> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, code, description] {
            if (!self)
                return;
            self->m_event = code;
            if (!description.empty())
                self->m_error = description;
            if (self->OnComm)
                self->OnComm();
        },
        Qt::QueuedConnection);
}

void CommControl::ReceiveLoop()
{
    plat::serial::LineCounters last;
    // The first reading is the baseline, so only later changes count; if the counters cannot be
    // read, line events are left out.
    bool counting = m_line.GetLineCounters(last);
    std::vector<BYTE> buffer(4096);
    while (!m_stop) {
        bool input = m_line.WaitForInput(200);
        if (m_stop)
            break;
        plat::serial::LineCounters now;
        if (counting && m_line.GetLineCounters(now) && !(now == last)) {
            const std::pair<int, int> changes[] = {
                {now.cts - last.cts, comEvCTS},
                {now.dsr - last.dsr, comEvDSR},
                {now.cd - last.cd, comEvCD},
                {now.ring - last.ring, comEvRing},
                {now.breaks - last.breaks, comEventBreak},
                {now.framing - last.framing, comEventFrame},
                {now.overrun - last.overrun, comEventOverrun},
                {now.parity - last.parity, comEventRxParity},
            };
            // One event for each kind that rose, however far: cts going from 3 to 5 fires comEvCTS
            // once.
            for (auto [count, code] : changes)
                if (count > 0)
                    Fire(code);
            last = now;
        }
        if (!input) {
            // Tested only when no input waits, so bytes already there are read first. The port
            // stays open until SetPortOpen(false), which joins this thread.
            if (m_line.HungUp()) {
                Fire(kPortLost, "The device is no longer connected");
                return;
            }
            continue;
        }
        size_t n = 0;
        if (!m_line.ReadFile(buffer.data(), buffer.size(), n)) {
            Fire(kPortLost, "The device is no longer connected (" + m_line.LastError() + ")");
            return;
        }
        if (n == 0)
            continue;
        std::string bytes(reinterpret_cast<const char*>(buffer.data()), n);
        if (NullDiscard)
            bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
        bool overflow = false;
        {
            std::lock_guard lock(m_inMutex);
            m_in += bytes;
            // The newest bytes are dropped: with a size of 1024, 1000 held and 100 arriving, the
            // last 76 are lost.
            if (InBufferSize > 0 && m_in.size() > size_t(InBufferSize)) {
                m_in.resize(size_t(InBufferSize));
                overflow = true;
            }
        }
        if (overflow)
            Fire(comEventRxOver);
        // A read whose bytes were all discarded nulls fires nothing.
        if (RThreshold > 0 && !bytes.empty())
            Fire(comEvReceive);
    }
}
