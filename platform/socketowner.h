// Who owns the other end of a TCP connection on this machine: the kernel's
// socket tables (/proc/net/tcp and tcp6) name the user of every socket, so a
// connection over loopback can be told to come from one of our own
// processes or from another user's.
#pragma once

#include <functional>
#include <string>

#include <netinet/in.h>
#include <sys/types.h>

namespace plat {

// The user owning the local socket whose address is `peer` and whose
// remote end is `us`, looked up in one socket table's text (`v6`: the
// tcp6 form, where IPv4 addresses appear mapped); -1 when not listed.
long SocketOwnerInTable(const std::string& table, bool v6, const sockaddr_in& peer, const sockaddr_in& us);

// The same over the running kernel's tables; -1 when not found.
long LocalPeerOwner(const sockaddr_in& peer, const sockaddr_in& us);

// The lookup callers use; tests may put another in its place.
extern std::function<long(const sockaddr_in& peer, const sockaddr_in& us)> g_localPeerOwner;

} // namespace plat
