// The instruments' message files (XRITESP62.DAT, XRITESP68.DAT,
// XRITECF57.DAT in the language folder): one message a line, a hexadecimal
// code, a TAB and the text.
#pragma once

#include <string>
#include <string_view>

namespace measure {

// The text of the first line whose leading hexadecimal number is `code`,
// trimmed; empty when none is. Lines longer than 1,023 characters are read
// in pieces of that length, as the instruments' old reader did.
std::string LookupMessageIn(std::string_view fileText, unsigned code);
// The same on a file; empty when it cannot be read.
std::string LookupMessage(const std::string& path, unsigned code);

// Code of the operator prompt in XRITESP62.DAT.
constexpr unsigned kPromptCode = 0x10000;

} // namespace measure
