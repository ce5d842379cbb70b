// The reading of a Jet file itself, through libmdb, in the calling process:
// the reader program (JetRead) runs it for the program, the fuzz targets
// call it directly. Its answer travels as bytes: one byte for success, then
// the reason or the table.
#pragma once

#include "platform/jetread.h"

#include <string>

namespace plat::jetreading {

// Opens `path` and reads `table` (none: only whether the file and its table
// list can be read).
std::string Answer(const std::string& path, const std::string* table);
// An answer back into a table or a reason; false for a failed reading or
// an answer cut short.
bool Decode(const std::string& answer, JetTable& out, std::string& error);

} // namespace plat::jetreading
