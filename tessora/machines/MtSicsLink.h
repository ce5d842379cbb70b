// One MT-SICS command and the wait for its reply line, over MtSicsIo so that
// the balance code runs on the serial port in the program and on an
// in-process line in tests.
#pragma once

#include <string>

namespace mtsics {

class MtSicsIo {
public:
    virtual ~MtSicsIo() = default;
    // Drops what waits in the input queue of a port in blocking mode.
    virtual void DropInput() = 0;
    // Empties the receive buffer.
    virtual void Clear() = 0;
    virtual bool Send(const std::string& line) = 0;
    virtual std::string Take() = 0;
    virtual void Wait(int ms) = 0;
};

// Sends the command with "\r\n" and gathers the reply for up to
// 2 x tries + 5 polls (100 ms for the first five, then 500 ms). Returns the
// reply code; 1 when the command could not be sent, 2 when no whole reply
// came. `reply` (when given) gets the text received.
int Command(MtSicsIo& io, const std::string& command, std::string* reply, int tries);

} // namespace mtsics
