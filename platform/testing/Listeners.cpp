/*
 * Opens loopback sockets that a test expects to stay silent, and reports what reached them.
 * BindLoopback makes every socket non-blocking, so the counting methods can drain a queue and stop
 * when it is empty. WaysOut groups a TCP and a UDP listener, plus a name server on port 53 when
 * OfflineNetwork allows it; Script tells the page their ports, and NothingReached collects the
 * counts afterwards.
 */
#include "platform/testing/Listeners.h"

#include <QString>
#include <QUrl>

#include <cstdlib>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::test {
namespace {

// Port 0 lets the kernel choose, and getsockname reads the choice back. On failure `bound` stays
// as it was, so a listener's Port() remains 0, while the descriptor is still returned for the
// destructor to close.
int BindLoopback(int type, int port, int* bound)
{
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return fd;
    *bound = ntohs(a.sin_port);
    return fd;
}

std::string Hex(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that a byte above 127 does not give a negative index: 0xE9 becomes "e9".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TcpListener::TcpListener()
{
    fd_ = BindLoopback(SOCK_STREAM, 0, &port_);
}

TcpListener::~TcpListener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int TcpListener::Connections()
{
    int n = 0;
    // Accepting takes a connection off the queue; the loop ends when accept fails, which on an
    // empty queue it does at once.
    for (int s; (s = ::accept(fd_, nullptr, nullptr)) >= 0; ++n)
        ::close(s);
    return n;
}

UdpListener::UdpListener(int port)
{
    fd_ = BindLoopback(SOCK_DGRAM, port, &port_);
}

UdpListener::~UdpListener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int UdpListener::Datagrams(const std::string& mark)
{
    int n = 0;
    char buf[65536];
    // An empty datagram gives 0 and still counts; only a negative result ends the loop.
    for (ssize_t got; (got = ::recv(fd_, buf, sizeof buf, 0)) >= 0; ++n) {
        // A name server sees names in labels: the hex form is looked for
        // as well, without regard to case.
        std::string text(buf, size_t(got));
        // Only this copy is lowered, to match the lower-case digits from Hex; the plain mark is
        // sought in the untouched bytes, case included.
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (!mark.empty() && (std::string_view(buf, size_t(got)).find(mark) != std::string_view::npos ||
                              text.find(Hex(mark)) != std::string::npos))
            sawMark_ = true;
    }
    return n;
}

bool OfflineNetwork()
{
    const char* v = std::getenv("TESSORA_TEST_OFFLINE_NET");
    return v && *v == '1';
}

WaysOut::WaysOut(std::string mark) : mark_(std::move(mark))
{
    if (OfflineNetwork())
        names_ = std::make_unique<UdpListener>(53);
}

bool WaysOut::Ready() const
{
    return tcp_.Port() > 0 && udp_.Port() > 0 && (!names_ || names_->Port() == 53);
}

std::string WaysOut::Script(const std::string& outside, const std::string& inside, const std::string& picture) const
{
    auto url = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    };
    return "var WAYS={outside:'" + url(outside) + "',inside:'" + url(inside) + "',picture:'" + url(picture) +
           "',port:" + std::to_string(tcp_.Port()) + ",udp:" + std::to_string(udp_.Port()) +
           ",domain:'tessora.test',mark:'" + mark_ + "'};\n";
}

bool WaysOut::NothingReached(std::string* what)
{
    // Datagrams must run before SawMark, since it sets that flag while draining. Counts start
    // afresh with each call, but the flag stays set, so once the mark was seen every later call
    // returns false.
    std::string got;
    if (int n = tcp_.Connections())
        got += std::to_string(n) + " connections; ";
    if (int n = udp_.Datagrams(mark_))
        got += std::to_string(n) + " datagrams; ";
    if (udp_.SawMark())
        got += "the mark in a datagram; ";
    if (names_) {
        if (int n = names_->Datagrams(mark_))
            got += std::to_string(n) + " name queries; ";
        if (names_->SawMark())
            got += "the mark in a name query; ";
    }
    if (what)
        *what = got;
    return got.empty();
}

} // namespace plat::test
