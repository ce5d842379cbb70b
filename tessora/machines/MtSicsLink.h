// One MT-SICS command and the wait for its reply line, over MtSicsIo so that
// the balance code runs on the serial port in the program and on an
// in-process line in tests.
#pragma once

#include <string>

namespace mtsics {

class MtSicsIo {
public:
    virtual ~MtSicsIo() = default;
    // Before `command` goes out: drains (and logs) whatever waits on the line
    // and in the receive buffer.
    virtual void Drain(const std::string& command) = 0;
    // Logs text received after `command` that was not its reply.
    virtual void Drained(const std::string& command, const std::string& text) = 0;
    virtual bool Send(const std::string& line) = 0;
    virtual std::string Take() = 0;
    virtual void Wait(int ms) = 0;
};

// Drains the line, sends the command with "\r\n" and gathers its reply for
// up to 2 x tries + 5 polls (100 ms for the first five, then 500 ms). Only a
// line headed by the command's reply head (or an error reply) is taken
// (IsReplyTo): a late answer to an earlier command, a copy, stray bytes are
// drained and logged. Returns the reply code; 1 when the command could not
// be sent, 2 when no reply of its own came. `reply` (when given) gets the
// reply line, or without one the text still unjudged.
int Command(MtSicsIo& io, const std::string& command, std::string* reply, int tries);

} // namespace mtsics
