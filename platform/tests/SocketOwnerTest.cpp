/*
 * Checks how the user id behind the far end of a local TCP connection is found. SocketOwnerInTable
 * is given the text of a kernel table, so odd rows can be tried without sockets; LocalPeerOwner is
 * asked about a real loopback connection. Both take the peer first and our own end second, and the
 * answer -1 means that no owner was found.
 */
#include "platform/socketowner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port and address are stored in network byte order, as the socket calls expect them.
sockaddr_in Endpoint(const char* addr, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, addr, &a.sin_addr);
    return a;
}

const char* kHead =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(SocketOwner, ReadFromTheKernelTables)
{
    // 127.0.0.1:40000 -> 127.0.0.1:5000 (0x9C40, 0x1388).
    const sockaddr_in peer = Endpoint("127.0.0.1", 40000);
    // The row wanted is written from the peer's side: its local address is the peer and its remote
    // address is us.
    const sockaddr_in us = Endpoint("127.0.0.1", 5000);
    struct Case {
        std::string lines;
        bool v6;
        long owner;
    };
    const std::string ours = "   1: 0100007F:1388 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0 0 11\n";
    // The owner is the number after the retransmit column. The last case has matching addresses
    // but no readable number, which must give -1 and not 0, the id of root.
    for (const Case& c : {
             Case{"   0: 0100007F:9C40 0100007F:1388 01 00000000:00000000 00:00000000 00000000 65534 0 12\n", false,
                  65534},
             // Our own end of the same connection does not count.
             Case{ours, false, -1},
             Case{ours + "   2: 0100007F:9C40 0100007F:1388 01 00000000:00000000 00:00000000 00000000  1000 0 1\n",
                  false, 1000},
             // Another port, another address.
             Case{"   0: 0100007F:9C41 0100007F:1388 01 00000000:00000000 00:00000000 00000000 7 0 1\n", false, -1},
             Case{"   0: 0200007F:9C40 0100007F:1388 01 00000000:00000000 00:00000000 00000000 7 0 1\n", false, -1},
             // An IPv6 socket reaching us over a mapped address.
             Case{"   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1388 01 "
                  "00000000:00000000 00:00000000 00000000  1001 0 1\n",
                  true, 1001},
             Case{"   0: 00000000000000000000000001000000:9C40 0000000000000000FFFF00000100007F:1388 01 "
                  "00000000:00000000 00:00000000 00000000  1001 0 1\n",
                  true, -1},
             Case{"   0: garbage\n   1: 0100007F:9C40 0100007F:1388 01 x x x x\n", false, -1},
         })
        EXPECT_EQ(plat::SocketOwnerInTable(kHead + c.lines, c.v6, peer, us), c.owner) << c.lines;
}

// Both ends belong to this process, so the expected owner is its own effective user.
TEST(SocketOwner, AConnectionOfOurOwnIsOurs)
{
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port; getsockname then fills it in for the connect.
    sockaddr_in a = Endpoint("127.0.0.1", 0);
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(l, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connecting before accept does not block, because the kernel completes the connection in the
    // listen queue.
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sockaddr_in peer{};
    len = sizeof peer;
    int s = ::accept(l, reinterpret_cast<sockaddr*>(&peer), &len);
    ASSERT_GE(s, 0);
    sockaddr_in us{};
    len = sizeof us;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&us), &len);
    EXPECT_EQ(plat::LocalPeerOwner(peer, us), long(::geteuid()));
    // The same local end with a port that is not the peer's finds no row.
    EXPECT_EQ(plat::LocalPeerOwner(Endpoint("127.0.0.1", 1), us), -1);
    ::close(s);
    ::close(c);
    ::close(l);
}

} // namespace
