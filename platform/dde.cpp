/*
 * Passes text commands between local processes over Unix stream sockets, one socket file for each
 * service and topic pair. A client sends a command as its bytes plus a closing zero byte, and
 * nothing is sent back. The server collects bytes in a buffer per client and cuts them at the zero
 * bytes. It has no thread of its own: connections are accepted and data is read only inside
 * NextExecute, so the owner has to keep calling it.
 */
#include "platform/dde.h"

#include "platform/localsocket.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

// A service or topic name as part of a file name: upper case (the names
// are compared without regard to case), nothing that leaves the folder.
std::string Part(const std::string& name)
{
    std::string s;
    // The unsigned char keeps bytes above 127 valid for isalnum. A dot becomes an underscore too,
    // which leaves the dot between service and topic as the sole one in the file name; "my app"
    // and "My_App" both give MY_APP.
    for (unsigned char c : name)
        s += std::isalnum(c) || c == '_' || c == '-' ? char(std::toupper(c)) : '_';
    return s.empty() ? "_" : s;
}

bool Address(const std::string& service, const std::string& topic, sockaddr_un& addr)
{
    return LocalSocketAddress(DdeSocketPath(service, topic), addr);
}

int ConnectTo(const std::string& service, const std::string& topic)
{
    sockaddr_un addr{};
    if (!Address(service, topic, addr))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Connecting fails when a socket file remains but nobody listens on it, which is how Create
    // tells a leftover from a running server. On success the caller owns the descriptor.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string DdeSocketPath(const std::string& service, const std::string& topic)
{
    std::string path = RuntimeSubfolder("dde") + "/" + Part(service) + "." + Part(topic);
    // The strict comparison leaves room for the terminating zero in sun_path; a longer path gives
    // an empty string.
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

bool DdeTopicAccepts(const std::string& service, const std::string& topic)
{
    // This is a real connection, which the server sees as a client that leaves without a command.
    int fd = ConnectTo(service, topic);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// ---- Client ---------------------------------------------------------------

DdeClient::~DdeClient()
{
    Disconnect();
}

bool DdeClient::Connect(const std::string& service, const std::string& topic)
{
    Disconnect();
    fd_ = ConnectTo(service, topic);
    return fd_ >= 0;
}

bool DdeClient::Execute(const std::string& command)
{
    // A zero byte inside the command would split it in two at the server.
    if (fd_ < 0 || command.find('\0') != std::string::npos)
        return false;
    if (ServerGone()) {
        Disconnect();
        return false;
    }
    std::string frame = command;
    frame.push_back('\0');
    size_t sent = 0;
    while (sent < frame.size()) {
        // A stream may take part of the frame, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a vanished server into an error return instead of a SIGPIPE that
        // would end the process. Success means the bytes were handed over, not that the command
        // was carried out.
        ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Disconnect();
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

bool DdeClient::ServerGone() const
{
    if (fd_ < 0)
        return true;
    pollfd p{fd_, short(POLLIN | POLLRDHUP), 0};
    // A zero timeout makes this a glance that never blocks; no event means the server is still
    // there.
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))
        return true;
    // The server sends nothing; readable means the end of the stream.
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void DdeClient::Disconnect()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// ---- Server ---------------------------------------------------------------

DdeServer::~DdeServer()
{
    Close();
}

bool DdeServer::Create(const std::string& service, const std::string& topic)
{
    Close();
    sockaddr_un addr{};
    if (!Address(service, topic, addr))
        return false;
    // The probe must precede the unlink, or a second server would take the name from a live one.
    // The unlink in turn must precede bind, which fails on an existing file.
    if (int other = ConnectTo(service, topic); other >= 0) {
        ::close(other); // held by a running server
        return false;
    }
    ::unlink(addr.sun_path); // left by a server that has ended
    // Non-blocking, so accept cannot hang if a client has gone between poll and accept.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = addr.sun_path;
    return true;
}

void DdeServer::Drop(size_t i)
{
    ::close(clients_[i].fd);
    clients_.erase(clients_.begin() + long(i));
}

bool DdeServer::TakeBuffered(std::string& command)
{
    for (size_t i = 0; i < clients_.size();) {
        Client& c = clients_[i];
        size_t z = c.buffer.find('\0');
        if (z != std::string::npos && z > kMaxExecute) {
            // Erasing moves the next client to this index, so i stays.
            Drop(i); // too long to be a command: the conversation ends
            continue;
        }
        if (z != std::string::npos) {
            command = c.buffer.substr(0, z);
            // Later commands remain buffered: "A", zero, "B", zero gives A now and B on the next
            // call.
            c.buffer.erase(0, z + 1);
            return true;
        }
        ++i;
    }
    return false;
}

bool DdeServer::NextExecute(std::string& command, int ms)
{
    if (fd_ < 0)
        return false;
    // A fixed deadline keeps interruptions and partial data from stretching the wait. A negative
    // ms waits without limit, and 0 looks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        // Complete commands are drained before any further read, so a client that sends two and
        // closes loses neither.
        if (TakeBuffered(command))
            return true;
        std::vector<pollfd> fds;
        fds.push_back({fd_, POLLIN, 0});
        for (auto& c : clients_)
            fds.push_back({c.fd, POLLIN, 0});
        int wait = -1;
        if (ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped because poll takes a negative timeout as endless. With ms 500 and 180
            // already used, 320 remain.
            wait = int(std::max<long long>(0, left.count()));
        }
        int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Entry i belongs to client i - 1, as entry 0 is the listener. Going backwards, a Drop
        // shifts just the clients already handled; new ones are accepted after the loop for the
        // same reason.
        for (size_t i = fds.size(); i-- > 1;) {
            if (!fds[i].revents)
                continue;
            char buf[4096];
            ssize_t got = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got > 0) {
                Client& c = clients_[i - 1];
                c.buffer.append(buf, size_t(got));
                if (c.buffer.find('\0') == std::string::npos && c.buffer.size() > kMaxExecute)
                    Drop(i - 1);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                Drop(i - 1); // ended; what it left unterminated is no execute
            }
        }
        if (fds[0].revents & POLLIN) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                clients_.push_back({c, {}});
        }
    }
}

void DdeServer::Close()
{
    while (!clients_.empty())
        Drop(clients_.size() - 1);
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    fd_ = -1;
    path_.clear();
}

} // namespace plat
