// INI files by exact path: parse, cache and write. The Windows-style profile
// functions (platform/profile.h) and the registry stand-in are built on it.
//
// Sections and keys are compared without regard to case, the first match
// wins, blanks around names and values are trimmed; a value read loses one
// pair of surrounding quotes. What we write ends in CR LF; every other line
// of the file is kept as it was.
//
// Reads come from a cache of parsed files, checked against the file's
// identity on disk (device, inode, size, time stamp) at every call, so a
// change by another program is seen at the next read. A write replaces the
// file whole through platform/atomicfile.h and returns false when it cannot
// be written (missing or read-only folder or file, unreadable file) or when a
// name or value holds a line break (a key name "=", a section name "]"),
// which would add lines of its own; the file is then left as it was. A write
// that changes nothing does not touch the file. All functions are
// thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::ini {

// The value of a key, unquoted; nothing when the file, section or key is
// missing.
std::optional<std::string> Get(const std::string& path, const std::string& section, const std::string& key);
// Section names in file order, each once, empty names left out.
std::vector<std::string> Sections(const std::string& path);
// Key names of the first section of that name, each once, in file order.
std::vector<std::string> Keys(const std::string& path, const std::string& section);
// "key=value" lines of a section (values as written), with any other
// non-comment text line of it.
std::vector<std::string> SectionLines(const std::string& path, const std::string& section);

// Sets a key, adding the section at the end of the file and the key at the
// end of the section when they are new. Creates the file.
bool Set(const std::string& path, const std::string& section, const std::string& key, const std::string& value);
// Removes every line of that key in the first section of that name.
bool DeleteKey(const std::string& path, const std::string& section, const std::string& key);
// Removes every section of that name, header to the next header.
bool DeleteSection(const std::string& path, const std::string& section);
// Replaces the body of the first section of that name by these lines
// (appending the section when it is new).
bool ReplaceSection(const std::string& path, const std::string& section, const std::vector<std::string>& lines);

// The keys a program wants in one section, in order.
struct SectionKeys {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
};

// The text of a file (`data`) after a program that owns the sections for
// which `owned` holds has written `wanted`, changing no more than that: a key
// whose value reads the same keeps its line as written, a changed value is
// replaced in place, a key no longer wanted loses its lines, a new key
// follows the section's last key. An owned section not wanted loses its
// header and keys (its comments stay); a wanted section the file lacks is
// added at the end. Comments, blank lines, other sections and keys the
// program does not know stay byte for byte. False when a name or value holds
// a line break.
bool Merge(const std::string& data, const std::vector<SectionKeys>& wanted,
           const std::function<bool(std::string_view)>& owned, std::string& out);

// Drops every cached file, so the next read goes to disk.
void FlushCache();

// For a batch of reads of files nobody changes meanwhile: while one lives on
// this thread, each file is read once and later reads on this thread take
// that parse without looking at the disk. A write through this module drops
// its file from the snapshot; FlushCache drops them all. Snapshots nest (the
// outermost one counts).
class Snapshot {
public:
    Snapshot();
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
};

} // namespace plat::ini
