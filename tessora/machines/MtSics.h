// The MT-SICS dialogue of a Mettler-Toledo balance, without I/O: the command
// line as sent, and the reading of a reply (code, weight, identification).
// A reply is the text received up to its "\r\n"; anything may come from the
// line, so every reader answers bad text with a code, never a fault.
#pragma once

#include "platform/serialreply.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mtsics {

// Reply codes of a balance command, as the balance pages know them.
enum : int {
    kOk = 0,               // accepted; a weight is stable
    kUnusable = 1,         // no blank and no error reply, or no number
    kNoReply = 2,          // no complete reply in time
    kNotSupported = 3,     // the balance kind has no such command
    kDynamic = 4096,       // weight not stable (the value is still read)
    kNotExecutable = 4097, // understood, not executable now
    kOverload = 4098,
    kUnderload = 4099,
    kSyntaxError = 4352,       // "ES"
    kTransmissionError = 4353, // "ET"
    kLogicalError = 4354,      // "EL"
};

// The line to send for a command: the command and "\r\n".
std::string CommandLine(std::string_view command);

// True once a reply holds its terminator "\r\n".
bool IsComplete(std::string_view reply);

// The head a reply to `command` starts with: the command's first word, but
// "I4" for the reset "@" and "S" for the weights at once ("SI", "SIR").
std::string ReplyHead(std::string_view command);

// True when `line` (without its "\r\n") answers `command`: it is headed by
// the command's reply head followed by a blank or nothing ("T S ...",
// "T I"), or it is one of the error replies "ES", "ET", "EL". A late answer
// to another command, or a line with a stray byte in front, is not.
bool IsReplyTo(std::string_view command, std::string_view line);

// The judge of the exchange rule for `command`: one line ended by "\r\n"
// that IsReplyTo accepts; other lines are drained.
plat::serial::ReplyJudge ReplyJudge(std::string_view command);

// The code of a reply: the character after the first blank ("+", "-", "D",
// "I" or any other for accepted); without a blank "EL", "ES", "ET" or
// unusable.
int ReplyCode(std::string_view reply);

struct Weight {
    int code = kUnusable; // kOk, kDynamic, or the failing code
    double grams = 0;     // valid for kOk and kDynamic
};

// A weight reply ("S S     12.34 g", "S D    -0.004 g"): a code other than
// accepted or dynamic is returned as it is; otherwise the number after the
// second blank (blanks skipped, a decimal comma taken as a point). A reply
// without a second blank or without a finite number there is unusable.
Weight ParseWeight(std::string_view reply);

// The "I1" reply (I1 A "levels" "v0" "v1" "v2" "v3"): for each level 0 to 3
// listed in the levels text, (major << 16) | (minor & 0xFFFF) of its
// version, 0 for a level not listed. False (and all 0) when the reply is not
// an accepted I1 reply.
bool ParseLevels(std::string_view reply, std::uint32_t versions[4]);

} // namespace mtsics
