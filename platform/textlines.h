// Text split into lines the way the suite's text files are read: LF ends a
// line, a CR before it is no part of the line (files come from Windows and
// from Linux alike).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The lines of a text split at LF, a CR before the LF dropped, each cut to
// `max` bytes; a last line without LF counts, a final LF opens no empty line.
std::vector<std::string> SplitLines(std::string_view text, size_t max = std::string::npos);

} // namespace plat
