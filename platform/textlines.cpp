/*
 * Walks the text from LF to LF: in "a\r\nb" pos goes from 0 to 3 to 4, giving "a" and "b".
 */
#include "platform/textlines.h"

namespace plat {

std::vector<std::string> SplitLines(std::string_view text, size_t max)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        // A CR at the very end of the text is dropped too, even without an LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line.substr(0, max));
        pos = next;
    }
    return lines;
}

} // namespace plat
