// One command of a FAST or FLUIDFAST dispenser and the wait for its status:
// send the line, gather what arrives, find the first status line that is not
// busy. The port, the clock, the operator and the log are reached through
// FastLinkIo, so the same loop runs on the serial port in the program and on
// an in-process line in tests.
#pragma once

#include "tessora/machines/FastProtocol.h"

#include <cstdint>
#include <string>

namespace fast {

class FastLinkIo {
public:
    virtual ~FastLinkIo() = default;
    // Purges the port's input and output and empties the receive buffer.
    virtual void Clear() = 0;
    // Sends the line; false when it could not be sent (the port has said so).
    virtual bool Send(const std::string& line) = 0;
    // Takes every byte received so far out of the receive buffer.
    virtual std::string Take() = 0;
    // Waits, keeping the application responsive.
    virtual void Wait(int ms) = 0;
    // Milliseconds of a steady clock.
    virtual std::int64_t Now() = 0;
    // The operator asked to stop waiting (Escape held, the wait's cancel).
    virtual bool Cancelled() = 0;
    // No status in time: asks whether to wait again (text 336).
    virtual bool AskRetry(int timeoutSeconds) = 0;
    // A communication log entry (FAST.LOG), when that log is kept.
    virtual void Log(const std::string& text) = 0;
};

struct Request {
    int timeoutSeconds = 5;
    bool interactive = false; // ask the operator when no status comes
    // The status query to send when a final line arrives before any busy
    // line of this command: such a line may be a late copy of an earlier
    // command's, so the answer to a fresh query decides. Empty: the first
    // final line is the answer (the query itself).
    std::string confirm{};
};

// Sends `line` (terminator included) and waits for its status. A machine
// that keeps answering busy extends the wait, but no further than
// `maxWaitSeconds` in all (then it counts as no answer). Returns 0 when a
// status that is not busy and belongs to the command arrived (in `status`):
// one after the command's own busy line, or the answer to the confirming
// query (see Request::confirm); 1 otherwise.
int SendCommand(FastLinkIo& io, const std::string& line, Request& request, FAST_STATUS& status, int maxWaitSeconds);

} // namespace fast
