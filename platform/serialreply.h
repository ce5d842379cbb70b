// The one rule of every exchange on a serial line: a reply is taken only when
// it is the answer its protocol gives to the command just sent. Whatever
// already waits when a command goes out is drained first (the port does that,
// tessora/core/SerialComm.h); what arrives after it is handed, piece by
// piece, to a ReplySieve, which asks the command's judge about the text
// gathered so far. The judge answers that the reply is there, that the text
// in front is not the reply (it is drained and kept for the log, never
// taken), or that more must come.
//
// A late answer to an earlier command, a device that answers twice, a stray
// byte or a line without its end therefore never stand for the reply. The
// judge is the protocol's: a line headed by the command (MT-SICS), a frame
// with its count (the instruments), a status line that follows the command
// (FAST). No I/O here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plat::serial {

// What a protocol says of the text received since its command.
struct ReplyVerdict {
    enum Kind {
        Incomplete, // more must come
        Mine,       // the reply: the first `length` bytes
        Stray,      // the first `length` bytes (at least one) are not the reply
    };
    Kind kind = Incomplete;
    size_t length = 0;
};
using ReplyJudge = std::function<ReplyVerdict(std::string_view received)>;

class ReplySieve {
public:
    explicit ReplySieve(ReplyJudge judge);

    // Adds received text; true once the reply has come (Reply()). Text that
    // arrives after the reply is not taken: it goes to the drained text.
    bool Add(std::string_view text);
    bool Done() const { return done_; }
    // The reply as received (its line end included), empty until Done.
    const std::string& Reply() const { return reply_; }
    // Text received and not yet judged: an incomplete reply or stray.
    const std::string& Pending() const { return pending_; }
    // Everything drained so far (a late answer, a copy, stray bytes, text
    // after the reply), handed out once for the log.
    std::string TakeDrained();
    // The same, with what is still pending: at the end of an exchange
    // nothing stays unjudged and unlogged.
    std::string TakeRest();

private:
    void Judge();

    ReplyJudge judge_;
    std::string pending_, reply_, drained_;
    bool done_ = false;
};

// The judge of a line protocol: a reply is one line ended by `end`. A
// complete line is the reply when `mine` says so, else a stray. Bytes that
// no text line starts with (NUL, XON, XOFF: flow control and line noise) are
// strays in front of a line, one at a time.
ReplyJudge LineJudge(std::function<bool(std::string_view line)> mine, std::string_view end = "\r\n");

// Text of the line for a log: control bytes as "<XX>" (CR and LF as "\r" and
// "\n"), so that a log line stays one line.
std::string Printable(std::string_view text);

} // namespace plat::serial
