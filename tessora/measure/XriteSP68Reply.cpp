#include "tessora/measure/XriteSP68Reply.h"

namespace sp68 {

using measure::HexPair;
using measure::IsDigit;

bool IsReplyComplete(const std::string& r)
{
    const size_t n = r.size();
    return n > 10 && r[n - 2] == '\r' && r[n - 10] == 'O' && r[n - 9] == 'K';
}

int ReplyStatus(const std::string& r)
{
    if (!IsReplyComplete(r))
        return -1;
    return HexPair(r[r.size() - 8], r[r.size() - 7]);
}

std::string AfterReply(const std::string& text)
{
    // The "OK" line: at a line's start, its CR nine characters on.
    for (size_t i = text.find("OK"); i != std::string::npos; i = text.find("OK", i + 1)) {
        if ((i == 0 || text[i - 1] == '\n') && i + 9 < text.size() && text[i + 8] == '\r')
            return text.substr(i + 10);
    }
    return {};
}

namespace {
int LineStatus(std::string_view line)
{
    const size_t ok = line.rfind("OK");
    if (ok == std::string_view::npos || ok + 3 >= line.size())
        return -1;
    return HexPair(line[ok + 2], line[ok + 3]);
}
} // namespace

ErrorList ParseErrorList(const std::string& reply)
{
    std::vector<std::string_view> lines;
    std::string_view text = reply;
    const size_t start = text.find_first_not_of(" \r\n");
    if (start != std::string_view::npos) {
        size_t end = text.find_first_of(" \r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        for (std::string_view l : measure::Lines(text.substr(end)))
            lines.push_back(l);
    }
    return measure::CollectErrors(lines, LineStatus);
}

int ParseLineValues(const std::string& reply, Values& values)
{
    values = Values{};
    size_t i = 0;
    int numbers = 0;
    for (std::string_view line : measure::Lines(reply)) {
        if (i == values.size())
            break;
        values[i++] = measure::Number(line);
        if (measure::IsNumberField(line))
            ++numbers;
    }
    return numbers;
}

bool IdentifyWarning(const std::string& me)
{
    return me.size() >= 3 && me[1] == '0' && me[2] == '4';
}

bool CalibrationRequired(const std::string& ys)
{
    return ys.find("CALIBRATION REQUIRED") != std::string::npos;
}

Push ParsePushedReading(const std::string& text, Values& values, size_t* consumed, bool quiet)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    if (consumed)
        *consumed = 0;
    if (text.empty())
        return Push::Incomplete;
    if (!space(text.front())) {
        // No push begins here: what is there up to the line end is dropped,
        // so the pushes behind it are read.
        const size_t end = text.find_first_of("\r\n");
        if (end == std::string::npos && !quiet)
            return Push::Incomplete;
        if (consumed)
            *consumed = end == std::string::npos ? text.size() : end;
        return Push::Garbled;
    }
    // A push is one line of numbers: it ends at the first line end after
    // its first word.
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return Push::Incomplete; // only white space so far
    const size_t end = text.find_first_of("\r\n", first);
    const std::string_view push = std::string_view(text).substr(0, end == std::string::npos ? text.size() : end);
    Values v{};
    int found = 0;
    bool garbled = false;
    for (std::string_view word : measure::Tokens(push, " \t\r\n\v\f")) {
        if (!measure::IsNumberField(word)) {
            garbled = true;
            continue;
        }
        if (found < measure::kValues)
            v[size_t(found)] = measure::Number(word);
        ++found;
    }
    // Still arriving, unless a whole reading already stands between white
    // space or the line has gone quiet.
    if (end == std::string::npos && !quiet && (garbled || found < measure::kValues || !space(text.back())))
        return Push::Incomplete;
    if (consumed)
        *consumed = push.size();
    if (garbled || found < measure::kValues)
        return Push::Garbled;
    values = v;
    return Push::Reading;
}

} // namespace sp68
