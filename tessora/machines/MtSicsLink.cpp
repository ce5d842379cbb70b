/*
 * Sends one balance command and polls the line through a sieve that keeps the command's own reply
 * apart from other text. The outcome comes back as a single integer code.
 */
#include "tessora/machines/MtSicsLink.h"

#include "tessora/machines/MtSics.h"

namespace mtsics {

int Command(MtSicsIo& io, const std::string& command, std::string* reply, int tries)
{
    io.Drain(command);
    if (!io.Send(CommandLine(command))) {
        if (reply)
            reply->clear();
        return kUnusable;
    }
    io.Wait(100);
    plat::serial::ReplySieve sieve(ReplyJudge(command));
    // A negative count is taken as zero. With tries = 3 there are 11 polls, about 3.6 s of waiting
    // with the first 100 ms.
    const int polls = 2 * (tries < 0 ? 0 : tries) + 5;
    for (int i = 0; i < polls; ++i) {
        const bool done = sieve.Add(io.Take());
        if (const std::string stray = sieve.TakeDrained(); !stray.empty())
            io.Drained(command, stray);
        if (done)
            break;
        io.Wait(i < 5 ? 100 : 500);
    }
    if (reply)
        *reply = sieve.Done() ? sieve.Reply() : sieve.Pending();
    if (!sieve.Done()) {
        // An unfinished line is no reply: logged, never taken.
        io.Drained(command, sieve.TakeRest());
        return kNoReply;
    }
    return ReplyCode(sieve.Reply());
}

} // namespace mtsics
