// Local listeners that a test points a page (or a program) at, to see that
// nothing reaches them: they never answer, they only count.
#pragma once

#include <memory>
#include <string>

namespace plat::test {

// A TCP port on the loopback that listens and never accepts: a connection
// that got through waits in its queue.
class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    int Port() const { return port_; }
    int Connections(); // taken from the queue: each is counted once

private:
    int fd_ = -1;
    int port_ = 0;
};

// A UDP port on the loopback (STUN, TURN, QUIC, DNS): counts the datagrams
// that arrived and whether any of them holds `mark`, as it stands or in hex.
// With `port` 53 it is a name server, which only a test run in a network of
// its own may be (OfflineNetwork).
class UdpListener {
public:
    explicit UdpListener(int port = 0);
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;
    int Port() const { return port_; }
    int Datagrams(const std::string& mark = {}); // taken from the queue
    bool SawMark() const { return sawMark_; }

private:
    int fd_ = -1;
    int port_ = 0;
    bool sawMark_ = false;
};

// True in a run by offline-net.sh: the machine's name server is the
// loopback's port 53, where the test may listen.
bool OfflineNetwork();

// The listeners a page that tries every way out is pointed at: a TCP port,
// a UDP port and, in a network of the test's own, the name server. The page
// reads where they are, and what to try to read, from WAYS.JS.
class WaysOut {
public:
    explicit WaysOut(std::string mark);
    // Each listener has its port.
    bool Ready() const;
    // The text of WAYS.JS: `outside` and `inside` a file to read from beyond
    // and within the page's folders, `picture` one the page shows.
    std::string Script(const std::string& outside, const std::string& inside, const std::string& picture) const;
    // Nothing reached a listener; otherwise what did.
    bool NothingReached(std::string* what);

private:
    std::string mark_;
    TcpListener tcp_;
    UdpListener udp_;
    std::unique_ptr<UdpListener> names_;
};

} // namespace plat::test
