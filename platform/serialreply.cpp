/*
 * Separates the reply to a command from other text on the line. Received pieces gather in
 * pending_, and after each one the judge decides about the front of it: leave it there, move it to
 * drained_ or take it as the reply. Once a reply is taken, all later text goes straight to
 * drained_. The rest is a judge for line protocols and a formatter for logs.
 */
#include "platform/serialreply.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plat::serial {

namespace {

// No reply line of any device comes near this; a line that grows past it
// without its end is noise.
constexpr size_t kLongestLine = 4096;

bool IsLineNoise(char c)
{
    return c == '\0' || c == '\x11' || c == '\x13';
}

} // namespace

ReplySieve::ReplySieve(ReplyJudge judge) : judge_(std::move(judge)) {}

bool ReplySieve::Add(std::string_view text)
{
    if (done_) {
        drained_.append(text);
        return true;
    }
    pending_.append(text);
    Judge();
    return done_;
}

void ReplySieve::Judge()
{
    while (!done_ && !pending_.empty()) {
        const ReplyVerdict v = judge_ ? judge_(pending_) : ReplyVerdict{ReplyVerdict::Mine, pending_.size()};
        if (v.kind == ReplyVerdict::Incomplete)
            return;
        // A judge that answers nothing sensible still moves the text on.
        const size_t n = std::clamp<size_t>(v.length, 1, pending_.size());
        if (v.kind == ReplyVerdict::Mine) {
            reply_ = pending_.substr(0, n);
            // With "A\r\nB\r\n" pending and n = 3, the reply is "A\r\n" and "B\r\n" is drained.
            drained_.append(pending_, n, std::string::npos);
            pending_.clear();
            done_ = true;
            return;
        }
        drained_.append(pending_, 0, n);
        pending_.erase(0, n);
    }
}

std::string ReplySieve::TakeDrained()
{
    return std::exchange(drained_, {});
}

std::string ReplySieve::TakeRest()
{
    std::string rest = std::exchange(drained_, {});
    rest += std::exchange(pending_, {});
    return rest;
}

ReplyJudge LineJudge(std::function<bool(std::string_view line)> mine, std::string_view end)
{
    // The judge outlives this call, so it keeps its own copy of end; a view could dangle.
    return [mine = std::move(mine), end = std::string(end)](std::string_view received) -> ReplyVerdict {
        if (!received.empty() && IsLineNoise(received[0]))
            return {ReplyVerdict::Stray, 1};
        const size_t at = end.empty() ? std::string_view::npos : received.find(end);
        // An end split between two pieces is found on the next call, since the judge sees the
        // whole pending text again.
        if (at == std::string_view::npos) {
            if (received.size() > kLongestLine)
                return {ReplyVerdict::Stray, received.size()};
            return {};
        }
        const size_t length = at + end.size();
        const std::string_view line = received.substr(0, at);
        if (!line.empty() && mine && mine(line))
            return {ReplyVerdict::Mine, length};
        return {ReplyVerdict::Stray, length};
    };
}

std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Bytes from 0x80 up would be negative in a signed char and pass for control bytes; as
        // unsigned they are copied unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", unsigned(b));
            out += hex;
        } else
            out += c;
    }
    return out;
}

} // namespace plat::serial
