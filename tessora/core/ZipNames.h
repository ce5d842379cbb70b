// The entry names of a ZIP archive, read from its central directory, and the
// check that every one stays inside the folder it is unpacked into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntryName {
    std::string name;
    bool symlink = false;   // a symbolic link entry, whatever system made it
    bool special = false;   // a device, pipe or socket: neither file nor folder
    std::uint64_t size = 0; // uncompressed, as the directory declares it
    // The name of a Unicode Path extra field (UTF-8); unzip writes it in
    // place of `name` when the field belongs to that name.
    std::string unicodeName{};
    bool unicodeWritten = false;
};

// False when the file is not a readable ZIP archive (no end record, a
// directory that runs past the file, a cut entry, an end record whose count
// disagrees with the directory). Reads the end record and the directory
// only.
bool ReadZipEntryNames(const std::string& path, std::vector<ZipEntryName>& entries, std::string& error);
// False for an absolute name, a drive, a ".." step, a link, a device, pipe
// or socket, or an empty name, in the entry's name or its Unicode Path name.
bool IsSafeZipEntry(const ZipEntryName& entry);
// Why the entries may not be unpacked, in words for the operator; empty when
// they may. Besides what IsSafeZipEntry refuses: two names, or folders on
// the way to them, that differ only in case (unzip writes both, the take-in
// would keep one).
std::string ZipNamesRefusal(const std::vector<ZipEntryName>& entries);
// The name unzip writes for the entry.
const std::string& ZipWrittenName(const ZipEntryName& entry);
// The sum of the declared uncompressed sizes (saturating).
std::uint64_t ZipUnpackedSize(const std::vector<ZipEntryName>& entries);
