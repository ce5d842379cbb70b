// System-wide names: a program that creates a named semaphore or mutex to
// say that it runs. Here the name is a lock file in the runtime folder
// ($XDG_RUNTIME_DIR/names/, else a folder of the user's own under /tmp),
// held with flock for as long as the holder lives; the kernel lets go of
// it when the holder ends, however it ends, so a crashed program leaves no
// name behind.
#pragma once

#include <string>

namespace plat {

// The lock file of a name (folder made when missing). Characters that
// would leave the folder become "_".
std::string SystemNamePath(const std::string& name);

// True when some process (this one included) holds the name now.
bool IsSystemNameHeld(const std::string& name);

class SystemNameHold {
public:
    SystemNameHold() = default;
    ~SystemNameHold();
    SystemNameHold(const SystemNameHold&) = delete;
    SystemNameHold& operator=(const SystemNameHold&) = delete;
    // Takes the name; false when another holder has it.
    bool Acquire(const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace plat
