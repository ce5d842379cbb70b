// Where the stand-ins for Windows' named channels (DDE topics, mailslots)
// keep their local sockets: a folder of the user's own runtime folder.
#pragma once

#include <string>

#include <sys/un.h>

namespace plat {

// `sub` in $XDG_RUNTIME_DIR (else /tmp/tessora-<uid>), both made (0700)
// where missing; no trailing slash.
std::string RuntimeSubfolder(const std::string& sub);

// `addr` for the socket at `path`; false when the path is empty or too long
// for a socket address.
bool LocalSocketAddress(const std::string& path, sockaddr_un& addr);

} // namespace plat
