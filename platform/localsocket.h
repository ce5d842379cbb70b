// Where the stand-ins for Windows' named channels (DDE topics, mailslots)
// keep their local sockets: a folder of the user's own runtime folder.
#pragma once

#include <string>

#include <sys/un.h>

namespace plat {

// $XDG_RUNTIME_DIR; without it a private folder of ours under the temporary
// folder ($TMPDIR, else /tmp): tessora-<uid>, or when that is not a real
// folder of ours with 0700, the next of tessora-<uid>.1, .2, ... that is
// (made where missing). No trailing slash.
std::string RuntimeFolder();

// `sub` in RuntimeFolder(), made (0700) where missing; no trailing slash.
std::string RuntimeSubfolder(const std::string& sub);

// `addr` for the socket at `path`; false when the path is empty or too long
// for a socket address.
bool LocalSocketAddress(const std::string& path, sockaddr_un& addr);

} // namespace plat
