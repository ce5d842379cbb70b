// Busy files. On Windows a program's open file cannot be deleted, and the
// file-exchange programs use that as their "busy" flag. Here the holder
// keeps an flock on the file, and DeleteBusyFile deletes it only when no
// lock is held.
#pragma once

#include <string>

namespace plat {

// Holds a busy file (made when missing) until destroyed or released.
class BusyFileHold {
public:
    BusyFileHold() = default;
    explicit BusyFileHold(const std::string& path) { Hold(path); }
    ~BusyFileHold();
    BusyFileHold(const BusyFileHold&) = delete;
    BusyFileHold& operator=(const BusyFileHold&) = delete;
    bool Hold(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// True when the file is gone afterwards (deleted now or missing); false when
// another process holds it.
bool DeleteBusyFile(const std::string& path);

} // namespace plat
