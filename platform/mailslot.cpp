/*
 * Turns a mailslot name into a Unix datagram socket path and sends or receives whole messages over
 * it. Both ends go through the same name mapping, so a reader that binds and a writer that
 * connects meet at one file. The reader has to exist first, because a writer's connect is also the
 * test for a live slot. Each end owns one descriptor, and the reader also owns the socket file.
 */
#include "platform/mailslot.h"

#include "platform/localsocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

bool Address(const std::string& name, sockaddr_un& addr)
{
    return LocalSocketAddress(MailslotPath(name), addr);
}

} // namespace

std::string MailslotPath(const std::string& name)
{
    // Only the last part of the Windows name counts; it cannot leave the
    // folder.
    std::string leaf = name;
    if (size_t p = leaf.find_last_of("\\/"); p != std::string::npos)
        leaf = leaf.substr(p + 1);
    // A leading dot is replaced too, so ".." becomes "_." and cannot name the parent folder.
    for (char& c : leaf)
        if (c == '\0' || c == '/' || (c == '.' && &c == &leaf[0]))
            c = '_';
    if (leaf.empty())
        leaf = "_";
    return RuntimeSubfolder("mailslots") + "/" + leaf;
}

bool MailslotExists(const std::string& name)
{
    MailslotWriter w;
    return w.Open(name);
}

MailslotWriter::~MailslotWriter()
{
    Close();
}

bool MailslotWriter::Open(const std::string& name)
{
    Close();
    sockaddr_un addr{};
    if (!Address(name, addr))
        return false;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    // The kernel refuses a connect to a socket file that no process has bound any more, so a
    // leftover file does not pass for a reader.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close();
        return false;
    }
    return true;
}

bool MailslotWriter::Write(const std::string& bytes)
{
    if (fd_ < 0)
        return false;
    ssize_t n;
    do
        n = ::send(fd_, bytes.data(), bytes.size(), 0);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(bytes.size());
}

void MailslotWriter::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

MailslotReader::~MailslotReader()
{
    Close();
}

bool MailslotReader::Create(const std::string& name)
{
    Close();
    sockaddr_un addr{};
    if (!Address(name, addr))
        return false;
    if (MailslotExists(name))
        return false;
    ::unlink(addr.sun_path); // a stale socket left by an ended reader
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Set only after a successful bind, so Close() removes only a socket file this reader made.
    path_ = addr.sun_path;
    return true;
}

bool MailslotReader::Read(std::string& message, int ms)
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0)
        return false;
    message.assign(buf, size_t(n));
    return true;
}

void MailslotReader::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    fd_ = -1;
    path_.clear();
}

} // namespace plat
