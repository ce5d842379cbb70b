// LZ-compressed (SZDD) files as the old install disks carry them
// ("ABC.EX_"), over libmspack's SZDD decompressor.
#pragma once

#include <string>

namespace plat {

// The name the file had before compression ("ABC.EXE" for "ABC.EX_"): the
// last character of the extension comes from the header. Empty when the
// file is not SZDD or the header keeps no character.
std::string LzExpandedName(const std::string& compressedPath);

// Expands the file into `target` (replaced only when the expansion
// succeeded). False when the file cannot be opened or is damaged.
bool LzExpandFile(const std::string& compressedPath, const std::string& target);

} // namespace plat
