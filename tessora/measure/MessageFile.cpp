#include "tessora/measure/MessageFile.h"

#include "tessora/core/TextUtils.h"
#include "tessora/measure/ReplyText.h"

#include <fstream>
#include <iterator>

namespace measure {

namespace {
constexpr size_t kLine = 1023;
constexpr size_t kMaxFile = 4u << 20; // a message file is a few kilobytes

// The text after the code: past the TAB when there is one, else past the
// hexadecimal digits.
std::string MessageOf(std::string_view line)
{
    size_t i = line.find('\t');
    if (i == std::string_view::npos) {
        i = line.find_first_not_of(" \t");
        while (i < line.size() && HexPair('0', line[i]) >= 0)
            ++i;
    } else {
        ++i;
    }
    if (i == std::string_view::npos || i >= line.size())
        return {};
    return TrimString(std::string(line.substr(i)));
}
} // namespace

std::string LookupMessageIn(std::string_view text, unsigned code)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        // A long line is read in pieces, each taken as a line of its own.
        for (size_t at = pos; at < end; at += kLine) {
            std::string_view line = text.substr(at, std::min(kLine, end - at));
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                continue;
            const size_t digits = line.find_first_not_of(" \t");
            if (HexPair('0', line[digits]) < 0)
                continue;
            if (Hex(line) == code)
                return MessageOf(line);
        }
        pos = next;
    }
    return {};
}

std::string LookupMessage(const std::string& path, unsigned code)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text;
    text.resize(kMaxFile);
    in.read(text.data(), std::streamsize(kMaxFile));
    text.resize(size_t(in.gcount()));
    return LookupMessageIn(text, code);
}

} // namespace measure
