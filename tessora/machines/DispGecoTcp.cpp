/*
 * Drives the GeCoDosaTcp server over two TCP connections: one opened from here to send on, and one
 * the server opens back for its messages. Open starts the server if needed, connects, listens,
 * starts ClientThread and runs the start-up commands. SendCommand sends a frame and waits for its
 * acknowledgement; ReceiveMessage waits for the answer with the same code and acknowledges it.
 * Both take messages from m_queue, which ClientThread fills under m_queueMutex. Operations run
 * these calls inside Exchange, which makes them cancellable and holds message boxes back until it
 * ends. Sockets are released only after the thread is joined.
 */
#include "tessora/machines/DispGecoTcp.h"

#include "tessora/machines/GecoProtocol.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/socketowner.h"
#include "platform/systemname.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

TESSORA_REGISTER_MACHINE("GECOTCP", []() -> CMachine* { return new CDispGecoTcp; });

namespace {

using Clock = std::chrono::steady_clock;

// Read by each constructor; the last machine's values hold for all.
struct Shared {
    int log = 0;
    int tick = 1000;
    int rxTimeout = 20000;
    // The longer limit, in milliseconds, for steps in which the machine works physically: a
    // dispense and the purge of a single nozzle or circuit.
    int rxLongTimeout = 60000;
    // Guards seq, whose numbers are shared by all machine objects.
    std::mutex seqMutex;
    geco::Sequence seq;
    // Keeps log entries whole, since the calling thread, the worker of an exchange and
    // ClientThread all write them.
    std::mutex logMutex;
};

// A function-local static is built at first use, and C++ guarantees that this happens once even
// when threads race for it.
Shared& SharedState()
{
    static Shared s;
    return s;
}

// SendCommand recognises its acknowledgement by this number, so two commands must not draw the
// same one at the same time.
int NextGecoSequence()
{
    std::lock_guard lock(SharedState().seqMutex);
    return SharedState().seq.Next();
}

std::string IniFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

int IniInt(const char* key, int def)
{
    return int(::GetPrivateProfileInt("GECOTCP", key, def, IniFile().c_str()));
}

std::string IniString(const char* key, const std::string& def)
{
    return plat::ProfileGet("GECOTCP", key, def, IniFile());
}

// With no work folder set the bare name comes back, which is then relative to the current folder.
std::string WorkFile(const std::string& name)
{
    CTessoraApp* app = TheApp();
    std::string dir = app ? app->m_strWorkDir : std::string();
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return plat::ToSlashes(dir) + name;
}

// Pads to the two digits the commands use: 7 gives "07" and 12 gives "12". Wider numbers are not
// cut.
std::string Fmt02(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// A log line holds no control characters of the peer's.
std::string Printable(std::string s)
{
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from being taken
    // for control characters. A newline passes because ClientThread's last entry uses one to leave
    // a blank line.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
            c = '?';
    return s;
}

std::string PeerAddress(const sockaddr_in& a)
{
    char b[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, b, sizeof b);
    return b;
}

// The local address from which HostName is reached (loopback for
// loopback): the only address we listen on.
bool LocalAddressFor(const in_addr& remote, int port, in_addr& local)
{
    // Connecting a UDP socket sends nothing; the kernel only chooses a route and with it the
    // source address, which getsockname then reads.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = remote;
    // No datagram ever goes out, so the number does not matter as long as it is not 0.
    to.sin_port = htons(uint16_t(port ? port : 9));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    ok = ok && ::getsockname(s, reinterpret_cast<sockaddr*>(&me), &len) == 0;
    ::close(s);
    if (ok)
        local = me.sin_addr;
    return ok;
}

// The socket must be non-blocking, or connect itself would wait beyond the limit. On failure errno
// is left for the caller's log entry.
bool ConnectWithin(int s, const sockaddr_in& to, int ms)
{
    int r = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd p{s, POLLOUT, 0};
    if (::poll(&p, 1, ms) != 1)
        return false;
    // Becoming writable says only that the attempt has ended; SO_ERROR says whether it succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
    // The pending error is delivered through getsockopt and not through errno, so it is copied
    // there for LastSocketError.
    errno = err;
    return err == 0;
}

void ShowBox(const std::string& text)
{
    plat::MessageBox(text, "Tessora", MB_OK | MB_ICONSTOP);
}

} // namespace

struct CDispGecoTcp::Settings {
    std::string caption, directory, exe, host;
    std::string driveError; // the directory's drive is unknown
    int delayIdle = 5000, portW = 5001, portR = 5000, initTimeout = -1;
};

CDispGecoTcp::CDispGecoTcp()
{
    m_strKind = "GECOTCP";
    m_nCanisters = 16;
    // Open from construction: the start-up timer opens it; EnsureOpen only
    // opens it again after a failed open.
    m_bAskFirst = 0;
    m_bOpen = 1;
    Shared& p = SharedState();
    p.log = IniInt("Log", 0);
    p.tick = IniInt("RxTimeoutTick", 1000);
    p.rxTimeout = IniInt("RxTimeout", 20000);
    p.rxLongTimeout = IniInt("RxLongTimeout", 60000);
}

// A std::thread destroyed while joinable terminates the program, so the join inside CloseSockets
// is needed here. The server is not sent the closing command; that is Disconnect's part.
CDispGecoTcp::~CDispGecoTcp()
{
    CloseSockets();
}

// A bad drive is only noted in the result, because Open needs the directory only when it has to
// start the server itself.
CDispGecoTcp::Settings CDispGecoTcp::ReadOpenSettings() const
{
    Settings s;
    s.caption = IniString("Caption", "GeCoDosaTCP");
    s.directory =
        plat::WithTrailingSlash(plat::MapCheckedPath(IniString("Directory", "C:\\GeCoDosaTcp\\"), s.driveError));
    s.exe = IniString("Exe", "GeCoDosaTcp.exe");
    s.delayIdle = IniInt("DelayInputIdle", 5000);
    s.portW = IniInt("Port_W", 5001);
    s.host = IniString("HostName", "127.0.0.1");
    s.portR = IniInt("Port_R", 5000);
    s.initTimeout = IniInt("InitTimeout", -1);
    return s;
}

std::string CDispGecoTcp::Checksum(const std::string& text)
{
    return geco::Checksum(text);
}

// The leading space lets the text be appended directly to a message; the bind error in Open strips
// it again with substr(1).
std::string CDispGecoTcp::LastSocketError(int err)
{
    return " " + std::to_string(err) + ": " + std::strerror(err);
}

// The box is independent of the Log setting: with logging off nothing is written, but the user
// still sees the error.
void CDispGecoTcp::GecoLog(const std::string& text, bool box)
{
    Shared& p = SharedState();
    if (p.log) {
        std::lock_guard lock(p.logMutex);
        // Opened for appending and closed again for every entry, so no stream is kept between
        // calls.
        std::ofstream f(WorkFile("GECOTCP.LOG"), std::ios::app | std::ios::binary);
        f << plat::FormatNow("%Y-%m-%d %H:%M:%S") << " - " << Printable(text) << "\n";
    }
    if (box) {
        // Never from the worker of a wait: shown once it has ended.
        if (m_inExchange)
            m_pendingBoxes.push_back(text);
        else
            ShowBox(text);
    }
}

void CDispGecoTcp::ShowPending()
{
    std::vector<std::string> boxes;
    // The list is emptied before the first box appears, so a call made while a box is up cannot
    // show the same text twice.
    boxes.swap(m_pendingBoxes);
    for (const std::string& b : boxes)
        ShowBox(b);
}

// Outside an exchange m_active is null, so only the flag counts there and a wait runs to its full
// time.
bool CDispGecoTcp::Cancelled() const
{
    return m_cancelled || (m_active && !(*m_active)());
}

// Runs the work under RunCancellable and puts the shared flags back afterwards. Calls must not be
// nested: the inner one would clear m_inExchange and m_active while the outer one still relies on
// them.
int CDispGecoTcp::Exchange(const std::function<int()>& work)
{
    m_cancelled = false;
    m_inExchange = true;
    int r = RunCancellable([&](const std::function<bool()>& active, const std::function<void(const std::string&)>&) {
        // Points at the callback's own parameter, so it is valid only while the work runs and is
        // cleared right after it.
        m_active = &active;
        int result = work();
        m_active = nullptr;
        return result;
    });
    m_active = nullptr;
    m_inExchange = false;
    // What follows (a disconnect) waits as usual.
    m_lastCancelled = m_cancelled.load();
    m_cancelled = false;
    // Has to follow the clearing of m_inExchange, since the boxes belong to the calling thread and
    // not to the worker.
    ShowPending();
    return r;
}

// Calls look until it succeeds, the server is gone, the user cancels or the time is up. The look
// comes first in each round, so a message that arrived just before the connection closed or the
// time ran out is still found. It is called without m_queueMutex, which the look functions lock
// themselves.
bool CDispGecoTcp::WaitQueue(int ms, const std::function<bool()>& look)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (look())
            return true;
        // Nothing more can come once the server has closed its side.
        if (m_serverGone) {
            GecoLog("ERR Server connection closed", false);
            return false;
        }
        if (Cancelled()) {
            m_cancelled = true;
            return false;
        }
        auto now = Clock::now();
        if (now >= end)
            return false;
        std::unique_lock lock(m_queueMutex);
        // The 50 ms slice bounds two delays: a cancel does not signal the condition variable, and
        // a message queued between the look and this lock has already sent its signal.
        m_queueCv.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

// The mutex keeps frames from mixing and is also held by CloseSockets when it closes the socket,
// so the descriptor cannot vanish in the middle of a frame.
BOOL CDispGecoTcp::SendFrame(int code, int seq, const std::string& data)
{
    std::lock_guard lock(m_sendMutex);
    if (m_sockWrite < 0)
        return FALSE;
    const std::string frame = geco::Frame(code, seq, data);
    GecoLog("TX  " + frame + (code == 0 ? " ACK" : code == 99 ? " NACK" : code == 98 ? " BUSY" : ""), false);
    size_t sent = 0;
    while (sent < frame.size()) {
        // The kernel may take only part of a frame, hence the loop. MSG_NOSIGNAL makes a closed
        // connection return an error here instead of raising SIGPIPE, which would end the program.
        ssize_t n = ::send(m_sockWrite, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            GecoLog("ERR Send hSockWrite" + LastSocketError(errno), false);
            return FALSE;
        }
        sent += size_t(n);
    }
    return TRUE;
}

// TRUE means only that the server acknowledged the command with code 0. Its answer, where there is
// one, is a separate message that the caller fetches with ReceiveMessage.
BOOL CDispGecoTcp::SendCommand(int code, const std::string& data)
{
    const int seq = NextGecoSequence();
    if (!SendFrame(code, seq, data))
        return FALSE;
    // Acknowledgements arrive over the other connection, so without a read side waiting for one
    // would be pointless.
    if (!m_readSide) {
        GecoLog("ERR Invalid Socket (" + Fmt02(code) + ")", false);
        return FALSE;
    }
    int got = -1;
    bool found = WaitQueue(SharedState().rxTimeout, [&] {
        std::lock_guard lock(m_queueMutex);
        // Messages that do not match stay queued: an answer that overtakes its acknowledgement is
        // still there for ReceiveMessage.
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            geco::Message m;
            if (geco::ParseMessage(*it, m) && m.sender == 1 && m.seq == seq && geco::IsAckCode(m.code)) {
                // GecoLog takes the log mutex while the queue mutex is held. That order is fixed;
                // logging never takes the queue mutex, so the two cannot block each other.
                GecoLog("RX  " + m.text + " " + geco::AckName(m.code), false);
                got = m.code;
                m_queue.erase(it);
                return true;
            }
        }
        return false;
    });
    if (!found) {
        // Everything else lands in the second branch, a connection closed by the server included.
        if (m_cancelled)
            GecoLog("ERR Cancelled (" + Fmt02(code) + ")", false);
        else
            GecoLog("ERR No answer (" + Fmt02(code) + ") send; timeout=" + std::to_string(SharedState().rxTimeout),
                    false);
        return FALSE;
    }
    // A refusal (NACK, BUSY or another kind) is no acknowledgement.
    if (got != 0) {
        GecoLog("ERR Refused (" + Fmt02(code) + ") " + geco::AckName(got), false);
        return FALSE;
    }
    return TRUE;
}

// Takes every queued message with this code and acknowledges each, repeated ones too. Of several
// that carry data, the last one queued is kept.
BOOL CDispGecoTcp::ReceiveMessage(int code, int waitMs, std::string& data)
{
    data.clear();
    if (!m_readSide) {
        GecoLog("ERR Invalid Socket (" + Fmt02(code) + ")", false);
        return FALSE;
    }
    const int wait = geco::ClampWait(waitMs);
    bool answered = false;
    auto look = [&] {
        std::vector<int> acks;
        {
            std::lock_guard lock(m_queueMutex);
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                geco::Message m;
                if (geco::ParseMessage(*it, m) && m.sender == 1 && m.code == code) {
                    GecoLog("RX  " + m.text, false);
                    // A message without this mark is acknowledged and removed, but the wait goes
                    // on for the one with the result.
                    if (m.hasAt) {
                        data = m.data;
                        answered = true;
                    }
                    acks.push_back(m.seq);
                    it = m_queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Sent after the queue lock is released, because a send may block and ClientThread needs
        // that lock to deliver what it reads.
        for (int seq : acks)
            SendFrame(0, seq, "");
        return answered;
    };
    // A wait of 0 looks once and returns without logging a timeout; ReadCanisters uses it to clear
    // out repeated answers.
    if (wait == 0)
        return look() ? TRUE : FALSE;
    if (WaitQueue(wait, look))
        return TRUE;
    if (m_cancelled)
        GecoLog("ERR Cancelled (" + Fmt02(code) + ")", false);
    else
        GecoLog("ERR No answer (" + Fmt02(code) + ") receive; timeout=" + std::to_string(wait), false);
    return FALSE;
}

// Works in two stages: it accepts a single connection from the permitted address, then reads from
// it until told to stop or until the server closes. It handles one connection in its life; another
// one needs a new thread from Open.
void CDispGecoTcp::ClientThread(const std::string& allowedPeer)
{
    GecoLog("RUN ClientThread Start", false);
    int server = -1;
    while (!m_stop && server < 0) {
        // The 100 ms limit is what lets the loop notice m_stop while nobody connects.
        pollfd p{m_sockListen, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        if (r <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int s = ::accept4(m_sockListen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (s < 0) {
            // These concern one attempt or an interrupted call, not the listening socket, so the
            // wait goes on.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            GecoLog("ERR accept() failed" + LastSocketError(errno), false);
            break;
        }
        // Only the server at HostName may talk to us; over this machine's
        // own addresses any local user could connect, so there the other
        // end must also belong to our user.
        if (PeerAddress(peer) != allowedPeer) {
            GecoLog("ERR Refused connection from " + PeerAddress(peer), false);
            ::close(s);
            continue;
        }
        sockaddr_in us{};
        socklen_t usLen = sizeof us;
        const bool local = ::getsockname(s, reinterpret_cast<sockaddr*>(&us), &usLen) != 0 ||
                           us.sin_addr.s_addr == peer.sin_addr.s_addr || (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
        if (local) {
            const long owner = plat::g_localPeerOwner(peer, us);
            // An unknown owner is negative and so never equals our user id; the connection is then
            // refused.
            if (owner != long(::geteuid())) {
                GecoLog("ERR Refused connection from " + PeerAddress(peer) + ":" +
                            std::to_string(ntohs(peer.sin_port)) + " of another user (" +
                            (owner < 0 ? std::string("unknown") : std::to_string(owner)) + ")",
                        false);
                ::close(s);
                continue;
            }
        }
        server = s;
    }
    if (server >= 0) {
        {
            std::lock_guard lock(m_queueMutex);
            // Leftovers of an earlier connection could carry the same sequence numbers as the new
            // commands and be taken for their acknowledgements.
            m_queue.clear();
        }
        // Stored before m_accepted is set, so that whoever sees the flag also finds the socket in
        // place.
        m_sockServer = server;
        m_accepted = true;
        // The port is open only while the server's connection is awaited.
        const int l = m_sockListen.exchange(-1);
        if (l >= 0)
            ::close(l);
        m_queueCv.notify_all();
        // Lives across the reads because TCP keeps no message borders: one recv may bring half a
        // message or several.
        geco::Framer framer;
        char buf[geco::kMaxMessage];
        while (!m_stop) {
            pollfd p{server, POLLIN, 0};
            int r = ::poll(&p, 1, 100);
            // Other poll errors fall through to recv, which returns the reason for the log.
            if (r == 0 || (r < 0 && errno == EINTR))
                continue;
            ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (!m_stop)
                    GecoLog("ERR recv() failed" + LastSocketError(errno), false);
                break;
            }
            // Zero bytes is the orderly close by the server.
            if (n == 0)
                break;
            std::vector<std::string> dropped;
            std::vector<std::string> msgs = framer.Feed(std::string_view(buf, size_t(n)), &dropped);
            for (const std::string& d : dropped)
                GecoLog("ERR Message too long, dropped: " + d, false);
            std::lock_guard lock(m_queueMutex);
            for (std::string& m : msgs) {
                // Parsed here only as a check. The queue holds the raw text, and each waiting call
                // parses it again for its own match.
                geco::Message parsed;
                if (!geco::ParseMessage(m, parsed)) {
                    GecoLog("ERR Invalid message dropped: " + m, false);
                    continue;
                }
                m_queue.push_back(std::move(m));
            }
            // Messages nobody waits for (answers to cancelled commands,
            // codes we never send) must not pile up.
            while (m_queue.size() > 256) {
                // The oldest message goes first: when the 257th is queued, the first one is
                // dropped and the new one stays.
                GecoLog("ERR Unclaimed message dropped: " + m_queue.front(), false);
                m_queue.pop_front();
            }
            m_queueCv.notify_all();
        }
        if (!framer.Rest().empty())
            GecoLog("ERR Incomplete message dropped: " + framer.Rest().substr(0, 64), false);
        int s = m_sockServer.exchange(-1);
        if (s >= 0)
            ::close(s);
        m_accepted = false;
        // Set only when the connection ended by itself, so that waits give up at once. When we
        // stop the thread ourselves, CloseSockets or Open handles the state.
        if (!m_stop)
            m_serverGone = true;
    }
    GecoLog("RUN ClientThread End\n", false);
}

// The order matters: the stop flag, a shutdown that wakes a blocked read, the join, and only then
// the closing of the descriptors. It can be called with nothing open, as each step tests for that.
void CDispGecoTcp::CloseSockets()
{
    m_stop = true;
    int s = m_sockServer.load();
    if (s >= 0)
        ::shutdown(s, SHUT_RDWR);
    // The thread is joined before the sockets go, so it never reads a
    // closed or reused descriptor.
    if (m_thread.joinable())
        m_thread.join();
    s = m_sockServer.exchange(-1);
    if (s >= 0)
        ::close(s);
    {
        // Waits for a frame that another thread is still sending before the socket is closed under
        // it.
        std::lock_guard lock(m_sendMutex);
        if (m_sockWrite >= 0)
            ::close(m_sockWrite);
        m_sockWrite = -1;
    }
    StopListening();
    // Cleared only after the join, because the thread reads m_stop and writes the other two; the
    // next Open then starts from a clean state.
    m_accepted = false;
    m_serverGone = false;
    m_stop = false;
}

// Call it only when ClientThread is no longer polling this socket; both callers join the thread
// first. Clearing m_readSide makes SendCommand and ReceiveMessage refuse until Open listens again.
void CDispGecoTcp::StopListening()
{
    const int l = m_sockListen.exchange(-1);
    if (l >= 0)
        ::close(l);
    m_readSide = false;
}

void CDispGecoTcp::Disconnect()
{
    if (m_bOpen && m_sockWrite >= 0) {
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.clear();
        }
        // The result does not matter: the sockets are closed whether or not the server
        // acknowledges the goodbye.
        SendCommand(3, "");
    }
    CloseSockets();
    m_bOpen = 0;
    std::lock_guard lock(SharedState().seqMutex);
    // The next connection starts counting anew. Clearing m_bOpen above makes EnsureOpen connect
    // again at the next operation.
    SharedState().seq.Reset();
}

// Goes through the steps in order and skips those an earlier attempt already completed, so a retry
// keeps an existing send connection. Returns 0 with m_bOpen set, or 1 with it cleared after a
// failure.
int CDispGecoTcp::Open()
{
    // Clears m_bOpening on every way out, the many early returns included.
    struct Opening {
        int& flag;
        explicit Opening(int& f) : flag(f) { flag = 1; }
        ~Opening() { flag = 0; }
    } opening(m_bOpening);
    const Settings s = ReadOpenSettings();
    auto fail = [this] {
        // A failed open is no open machine: EnsureOpen tries again.
        m_bOpen = 0;
        return 1;
    };

    // While the name is held a server is already running and is used as it is; the directory and
    // program settings then play no part.
    if (!plat::IsSystemNameHeld(s.caption)) {
        GecoLog("=====================", false);
        GecoLog("RUN GeCoDosaTcp", false);
        if (!s.driveError.empty()) {
            if (Host().raiseMain)
                Host().raiseMain();
            GecoLog(s.driveError, true);
            return fail();
        }
        std::string program = plat::ResolveExecutable(s.exe, s.directory);
        // Kept, so that a server that ends is reaped.
        m_server = std::make_unique<plat::Process>();
        plat::Process& proc = *m_server;
        if (program.empty() || !proc.Start(program, {}, s.directory)) {
            if (Host().raiseMain)
                Host().raiseMain();
            GecoLog("ERR" + s.directory + s.exe + " not found", true);
            return fail();
        }
        // "Idle for input" is the server holding its name.
        const auto end = Clock::now() + std::chrono::milliseconds(std::max(s.delayIdle, 0));
        // Ends early when the program exits, so a server that fails at once does not cost the full
        // delay.
        while (!plat::IsSystemNameHeld(s.caption) && Clock::now() < end && proc.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!plat::IsSystemNameHeld(s.caption)) {
            GecoLog("GeCoDosaTcp not found", true);
            return fail();
        }
    }
    GecoLog("CFG RxTimeoutTick=" + std::to_string(SharedState().tick), false);
    GecoLog("CFG RxTimeout=" + std::to_string(SharedState().rxTimeout), false);
    GecoLog("CFG RxLongTimeout=" + std::to_string(SharedState().rxLongTimeout), false);

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(s.portW));
    // inet_pton accepts dotted numbers only; no name lookup is done, so "localhost" is refused
    // here.
    if (::inet_pton(AF_INET, s.host.c_str(), &server.sin_addr) != 1) {
        GecoLog("Can't connect to hSockWrite: HostName " + s.host + " is no numeric address", true);
        return fail();
    }
    // Written back from the binary form, so that it matches the peer's address text exactly when
    // ClientThread compares them.
    const std::string allowedPeer = PeerAddress(server);

    if (m_sockWrite < 0) {
        GecoLog("RUN Create hSockWrite", false);
        // Non-blocking only so that ConnectWithin can hold the attempt to five seconds.
        int w = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (w < 0) {
            GecoLog("Can't create hSockWrite" + LastSocketError(errno), true);
            return fail();
        }
        if (!ConnectWithin(w, server, 5000)) {
            // The message is built before the close, which could overwrite errno.
            GecoLog("Can't connect to hSockWrite" + LastSocketError(errno), true);
            ::close(w);
            return fail();
        }
        // Blocking from here on; sends are short.
        ::fcntl(w, F_SETFL, ::fcntl(w, F_GETFL) & ~O_NONBLOCK);
        std::lock_guard lock(m_sendMutex);
        m_sockWrite = w;
    }
    if (m_sockListen < 0 && m_sockServer < 0) {
        GecoLog("RUN Create hSockRead", false);
        in_addr local{};
        if (!LocalAddressFor(server.sin_addr, s.portW, local)) {
            GecoLog("Can't bind hSockRead: no local address reaches " + s.host, true);
            return fail();
        }
        int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (l < 0) {
            GecoLog("Can't create hSockRead" + LastSocketError(errno), true);
            return fail();
        }
        // Lets the port be bound again soon after a previous session, while old connections on it
        // are still in TIME_WAIT.
        int one = 1;
        ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_addr = local;
        me.sin_port = htons(uint16_t(s.portR));
        if (::bind(l, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
            // Saved at once, because later calls may change errno before the message is composed.
            const int err = errno;
            const std::string port = std::to_string(s.portR);
            // A fixed port may be taken first by any program on this PC.
            GecoLog(err == EADDRINUSE ? "Can't bind hSockRead: port " + port + " is in use by another program (" +
                                            LastSocketError(err).substr(1) + "); Port_R=0 takes any free port"
                                      : "Can't bind hSockRead to port " + port + LastSocketError(err),
                    true);
            ::close(l);
            return fail();
        }
        if (::listen(l, 5) != 0) {
            GecoLog("Can't listen hSockRead" + LastSocketError(errno), true);
            ::close(l);
            return fail();
        }
        // With Port_R=0 the kernel picks the port, so the real number is read back; command 1
        // announces that one to the server.
        socklen_t len = sizeof me;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&me), &len);
        m_listenPort = ntohs(me.sin_port);
        m_sockListen = l;
        m_readSide = true;
    }
    if (!m_thread.joinable() || (!m_accepted && m_sockServer < 0)) {
        // Assigning to a joinable std::thread would terminate the program, so a thread left
        // without a connection is stopped and joined before its successor starts.
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            m_stop = false;
        }
        m_serverGone = false;
        try {
            // The address is captured by value because the thread outlives this function.
            m_thread = std::thread([this, allowedPeer] { ClientThread(allowedPeer); });
        } catch (...) {
            GecoLog("Can't create ClientThread", true);
            return fail();
        }
    }

    int r = Exchange([&] {
        // Port 5000 goes out as "(,5000)". The acknowledgement can only come over the connection
        // the server then opens back, so this wait covers that step too.
        if (!SendCommand(1, "(," + std::to_string(m_listenPort) + ")"))
            return 1;
        bool connected = WaitQueue(5000, [this] { return m_accepted.load(); });
        if (!connected) {
            if (!m_cancelled)
                GecoLog("Timeout waiting ClientThread", true);
            return 1;
        }
        if (!SendCommand(2, ""))
            return 1;
        std::string data;
        // Success is an answer with no text; any text is the server's start-up error and is shown.
        if (!ReceiveMessage(2, s.initTimeout, data) || !data.empty()) {
            if (!m_cancelled)
                GecoLog("Errore Avvio Sistema: " + data, true);
            return 1;
        }
        return 0;
    });
    if (r != 0) {
        // No connection came: the port is not left open for anyone else.
        if (!m_accepted && m_sockServer < 0) {
            m_stop = true;
            if (m_thread.joinable())
                m_thread.join();
            m_stop = false;
            StopListening();
        }
        return fail();
    }
    m_bOpen = 1;
    return 0;
}

// Fills two parallel vectors in which index 0 stands for canister 1. A canister that did not
// answer keeps 0 in answered, which tells it from one with an empty answer. False means the user
// cancelled.
bool CDispGecoTcp::ReadCanisters(std::vector<int>& answered, std::vector<std::string>& data)
{
    answered.assign(size_t(std::max(m_nCanisters, 0)), 0);
    data.assign(answered.size(), std::string());
    Exchange([&] {
        for (int n = 1; n <= m_nCanisters && !m_cancelled; ++n) {
            if (!SendCommand(6, Fmt02(n)))
                continue;
            std::string d;
            if (ReceiveMessage(6, SharedState().rxTimeout, d)) {
                answered[size_t(n - 1)] = 1;
                data[size_t(n - 1)] = d;
            }
            std::string extra;
            // Answers are matched by code alone, so a repeated one left in the queue would be
            // taken for the next canister's.
            while (ReceiveMessage(6, 0, extra)) {
            }
        }
        return 0;
    });
    // Exchange has already cleared m_cancelled by now; m_lastCancelled keeps the outcome.
    return !m_lastCancelled;
}

int CDispGecoTcp::ReadMachineInfo()
{
    RefreshCanisters();
    return 0;
}

// Stores what was read even when the user cancelled partway; the result then tells the caller that
// the round was not complete.
bool CDispGecoTcp::RefreshCanisters()
{
    std::vector<int> answered;
    std::vector<std::string> data;
    const bool whole = ReadCanisters(answered, data);
    const std::string file = MachinesFile();
    const std::string section = Section();
    // A key is replaced only by an answer: a canister the server did not
    // answer for keeps what it had; an empty answer removes it.
    for (size_t i = 0; i < answered.size(); ++i) {
        if (!answered[i])
            continue;
        const std::string key = std::to_string(i + 1);
        if (data[i].empty()) {
            ::WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, file.c_str());
            continue;
        }
        geco::CanisterAnswer c = geco::ParseCanister(data[i]);
        std::string value =
            c.code + ";" + geco::FormatG(c.capacity) + ";" + geco::FormatG(c.reserve) + ";" + geco::FormatG(c.level);
        // A semicolon in the code would shift the fields after it, and a line break would split
        // the entry, so the old value is kept instead.
        if (c.code.find_first_of(";\r\n") != std::string::npos) {
            GecoLog("ERR Invalid canister answer " + data[i], false);
            continue;
        }
        ::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
    }
    plat::ProfileFlushCache();
    return whole;
}

// Refreshes the levels, checks the formula against them, asks for the number of cans, writes the
// formula file and sends command 19. Usage is logged and the record's quantities set to zero only
// after the server reports result 0; every earlier return leaves the record as it was.
int CDispGecoTcp::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec)
        return 1;
    // The operator who cancels the canister read cancels the dispense.
    if (!RefreshCanisters())
        return 1;
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    MachineDialogArgs args;
    args.machine = this;
    args.cans = 1;
    if (RunMachineDialog("CCanCountDlg", args) != IDOK)
        return 1;
    // Holds the dialog's number to the range: 0 becomes 1 and 250 becomes 100.
    const int cans = std::clamp(args.cans, 1, 100);

    CMainDisabled disabled;
    // Brings the main window back to the front on every return from here on, failures included.
    struct Raise {
        ~Raise()
        {
            if (Host().raiseMain)
                Host().raiseMain();
        }
    } raise;

    // The formula file.
    CTessoraApp* app = TheApp();
    geco::FormulaInput in;
    in.system = product ? product->m_strDescr : std::string();
    in.brand = RecText(rec->Name);
    in.code = RecText(rec->Code);
    in.description = RecText(rec->Base);
    if (app) {
        LabValue lab{rec->Lab[0], rec->Lab[1], rec->Lab[2]};
        in.rgb = ovLabToRGB(&lab, &app->m_Monitor, &app->m_Gamma, nullptr);
    }
    in.baseQuantity = rec->BaseQuantity;
    in.unit = RecText(rec->BaseUnit);
    in.cans = cans;
    in.colorantShare = product ? product->m_dColorantPerc : 0.0;
    for (int i = 0; i < 5; ++i) {
        std::string code = RecText(rec->Dye[i]);
        if (IsBlank(code) || rec->Quantity[i] == 0)
            continue;
        geco::FormulaComponent c;
        c.code = code;
        CColorantRec* col = app ? app->FindColorant(code) : nullptr;
        // A colorant without a record still goes into the file, under its code as description and
        // with colour 0.
        c.description = col ? col->m_strName : code;
        c.rgb = col ? unsigned(col->m_crColor) : 0;
        c.fraction = m_dFraction;
        c.quantity = long(rec->Quantity[i]);
        in.components.push_back(c);
    }
    std::string driveError;
    const std::string path = plat::ToSlashes(
        plat::MapCheckedPath(IniString("FileFormula", "C:\\GeCoDosaTcp\\FileDosaggio\\Formula.gec"), driveError));
    if (!driveError.empty()) {
        GecoLog(driveError, true);
        return 1;
    }
    // The last formula is kept as ".old", replacing an older one. A failed rename does not stop
    // the dispense.
    if (plat::PathExists(path))
        std::rename(path.c_str(), (path + ".old").c_str());
    if (!plat::WriteFileAtomic(path, geco::WriteFormula(in))) {
        GecoLog("ERR Can't write " + path, true);
        return 1;
    }

    std::string data;
    int r = Exchange([&] {
        if (!SendCommand(19, ""))
            return 1;
        // The acknowledgement says only that the job was accepted; the result comes when the
        // machine has finished, hence the long limit.
        return ReceiveMessage(19, SharedState().rxLongTimeout, data) ? 0 : 1;
    });
    if (r != 0)
        return 1;
    geco::DispenseAnswer a = geco::ParseDispense(data.substr(0, 1023));
    // Without a result nothing says what went into the can.
    if (!a.hasResult || a.result != 0) {
        GecoLog("Erogazione fallita: " + data, true);
        return 1;
    }
    // The server reports what it did not dispense, so each amount starts at the full quantity and
    // is lowered: 500 with 120 left gives 380. A remainder of 700 is held to 500 and gives 0.
    DWORD done[5];
    for (int i = 0; i < 5; ++i)
        done[i] = rec->Quantity[i];
    for (const auto& left : a.left) {
        for (int i = 0; i < 5; ++i) {
            if (plat::EqualsNoCase(RecText(rec->Dye[i]).substr(0, 32), left.code.substr(0, 32))) {
                // What was not dispensed cannot exceed the line.
                long l = std::clamp<long>(left.amount, 0, long(done[i]));
                done[i] -= DWORD(l);
                // Each reported remainder is charged to the first line with its code, so a
                // colorant listed twice is not reduced twice.
                break;
            }
        }
    }
    for (int i = 0; i < 5; ++i) {
        std::string code = RecText(rec->Dye[i]);
        int canister = IsBlank(code) ? -1 : FindCanister(code.c_str());
        // Blank lines and colorants without a canister are left out of the usage log.
        if (canister < 0 || canister >= m_nCanisters || !app)
            continue;
        // Converts units to thousandths of the volume: 380 with m_dUnit 1 and m_dFraction 10 is
        // logged as 38000.
        app->LogDispense(dispenselog::kColorant, code.c_str(), long(double(done[i]) * 1000.0 * m_dUnit / m_dFraction),
                         TRUE);
    }
    LogFormula(rec, product);
    // Comes after LogFormula, which is given the same record and would otherwise find the
    // quantities gone.
    for (int i = 0; i < 5; ++i)
        if (!IsBlank(RecText(rec->Dye[i])) && rec->Quantity[i] > 0)
            rec->Quantity[i] = 0;
    (void)owner;
    return 0;
}

// The server decides the amounts, so quantities is ignored. Arguments that cannot be carried out
// give 3, a failed or cancelled purge 1.
int CDispGecoTcp::Purge(int count, const int* numbers, const int* quantities, MachineOwner owner)
{
    (void)quantities, (void)owner;
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (count == -1 || !numbers || count < 0 || count > m_nCanisters)
        return 3;
    const bool circuits = IniInt("PurgeCircuiti", 0) != 0;
    CMainDisabled disabled;
    int r = Exchange([&] {
        // Naming all the canisters counts as a purge of everything and takes the single command 17
        // instead of one command per nozzle.
        if (count == 0 || count == m_nCanisters) {
            const int wait = IniInt("PurgeAllTimeout", -1);
            std::string data;
            if (!SendCommand(17, "01"))
                return 1;
            if (!ReceiveMessage(17, wait, data)) {
                if (!m_cancelled)
                    GecoLog("Errore spurgo ugelli: " + data, true);
                return 1;
            }
            if (circuits) {
                if (!SendCommand(15, "01"))
                    return 1;
                if (!ReceiveMessage(15, wait, data)) {
                    if (!m_cancelled)
                        GecoLog("Errore spurgo circuiti: " + data, true);
                    return 1;
                }
            }
            return 0;
        }
        // A failure is remembered but does not end the loop: if the second of three nozzles fails,
        // the third is still purged and the result is 1. The boxes appear together after the
        // exchange.
        int result = 0;
        for (int i = 0; i < count && !m_cancelled; ++i) {
            const std::string n = Fmt02(numbers[i]);
            std::string data;
            if (!SendCommand(16, n) || !ReceiveMessage(16, SharedState().rxLongTimeout, data)) {
                if (!m_cancelled)
                    GecoLog("Errore spurgo ugello " + n + ": " + data, true);
                result = 1;
            }
            // The circuit is purged even when its nozzle has just failed; only a cancel skips it.
            if (circuits && !m_cancelled &&
                (!SendCommand(14, n) || !ReceiveMessage(14, SharedState().rxLongTimeout, data))) {
                if (!m_cancelled)
                    GecoLog("Errore spurgo circuito " + n + ": " + data, true);
                result = 1;
            }
        }
        return m_cancelled ? 1 : result;
    });
    if (Host().raiseMain)
        Host().raiseMain();
    return r;
}

int CDispGecoTcp::Reset(MachineOwner owner)
{
    (void)owner;
    return Initialise();
}

// Restarts the session with a goodbye, a pause of DelayReset milliseconds and a fresh Open, whose
// result is returned.
int CDispGecoTcp::Initialise()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    Disconnect();
    MachineSleep(IniInt("DelayReset", 5000));
    return Open();
}

int CDispGecoTcp::ShowServiceWindow()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // Only the acknowledgement is awaited; no answer message is expected for this command.
    return Exchange([this] { return SendCommand(18, "") ? 0 : 1; });
}

// More than a query: each call also starts the viewer on the server's log, if that file exists.
// The result is TRUE whatever happens to the viewer.
BOOL CDispGecoTcp::WantsResultMessage()
{
    // The server's log, shown by the desktop's viewer for its type.
    std::string driveError;
    const std::string log =
        plat::ToSlashes(plat::MapCheckedPath(IniString("FileLog", "C:\\GeCoDosaTcp\\LogGeco.gec"), driveError));
    if (!driveError.empty()) {
        GecoLog(driveError, true);
        return TRUE;
    }
    const std::string viewer = IniString("Viewer", "xdg-open");
    if (!viewer.empty() && plat::PathExists(log)) {
        plat::Process p;
        if (!p.Start(viewer, {log}))
            GecoLog("ERR Can't run " + viewer, false);
    }
    return TRUE;
}

void CDispGecoTcp::Close(CWnd* mainWnd)
{
    (void)mainWnd;
    Disconnect();
}
