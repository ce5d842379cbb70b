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
};

// False when the file is not a readable ZIP archive (no end record, a
// directory that runs past the file, a cut entry, an end record whose count
// disagrees with the directory). Reads the end record and the directory
// only.
bool ReadZipEntryNames(const std::string& path, std::vector<ZipEntryName>& entries, std::string& error);
// False for an absolute name, a drive, a ".." step, a link, a device, pipe
// or socket, or an empty name.
bool IsSafeZipEntry(const ZipEntryName& entry);
// The sum of the declared uncompressed sizes (saturating).
std::uint64_t ZipUnpackedSize(const std::vector<ZipEntryName>& entries);
