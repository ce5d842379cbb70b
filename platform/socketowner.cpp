/*
 * Finds the user id behind the far end of a local TCP connection by reading the kernel's socket
 * tables as text. LocalPeerOwner loads the IPv4 table, then the IPv6 one, and passes each to
 * SocketOwnerInTable, which splits the rows and lets SameEndpoint compare both ends. A row is
 * matched from the peer's side: its local address is the peer, its remote address is us. An
 * unreadable table is passed over, and -1 means that no row gave an owner.
 */
#include "platform/socketowner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>

namespace plat {

std::function<long(const sockaddr_in&, const sockaddr_in&)> g_localPeerOwner = LocalPeerOwner;

namespace {

// "0100007F:1388" (tcp) or "0000000000000000FFFF00000100007F:1388" (tcp6):
// the address words as the kernel holds them, printed as 32-bit numbers.
bool SameEndpoint(const std::string& field, bool v6, const sockaddr_in& a)
{
    const size_t colon = field.find(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(field.c_str() + colon + 1, &end, 16);
    // The port is printed as a plain hex number, so 1388 is 5000 and is compared in host order; a
    // field without digits after the colon fails.
    if (end == field.c_str() + colon + 1 || port != ntohs(a.sin_port))
        return false;
    const std::string hex = field.substr(0, colon);
    auto word = [&](size_t i, uint32_t& out) {
        if (hex.size() < (i + 1) * 8)
            return false;
        const std::string w = hex.substr(i * 8, 8);
        char* e = nullptr;
        out = uint32_t(std::strtoul(w.c_str(), &e, 16));
        return e == w.c_str() + 8;
    };
    uint32_t addr = 0;
    if (!v6)
        return hex.size() == 8 && word(0, addr) && addr == a.sin_addr.s_addr;
    // ::ffff:a.b.c.d
    uint32_t w0 = 0, w1 = 0, w2 = 0;
    if (hex.size() != 32 || !word(0, w0) || !word(1, w1) || !word(2, w2) || !word(3, addr))
        return false;
    return w0 == 0 && w1 == 0 && w2 == htonl(0xffff) && addr == a.sin_addr.s_addr;
}

} // namespace

long SocketOwnerInTable(const std::string& table, bool v6, const sockaddr_in& peer, const sockaddr_in& us)
{
    std::istringstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues, timer, retr, uid;
        // Each queue pair and timer pair is joined by a colon into one token, which makes the uid
        // the eighth.
        if (!(f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid))
            continue;
        if (!SameEndpoint(local, v6, peer) || !SameEndpoint(remote, v6, us))
            continue;
        char* end = nullptr;
        const long owner = std::strtol(uid.c_str(), &end, 10);
        if (end != uid.c_str() && *end == '\0' && owner >= 0)
            return owner;
    }
    return -1;
}

long LocalPeerOwner(const sockaddr_in& peer, const sockaddr_in& us)
{
    for (bool v6 : {false, true}) {
        std::ifstream f(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
        if (!f)
            continue;
        std::stringstream text;
        text << f.rdbuf();
        const long owner = SocketOwnerInTable(text.str(), v6, peer, us);
        if (owner >= 0)
            return owner;
    }
    return -1;
}

} // namespace plat
