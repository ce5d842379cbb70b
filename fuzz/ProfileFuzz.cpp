// The INI reader and writer: any file reads without harm through every
// reader, and a write that succeeds reads back and changes nothing else.
// Input: the file, then "==" and three lines section, key, value to write.
#include "fuzz/FuzzSupport.h"

#include "platform/profile.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Names made of bytes the writer keeps as they are (a name that trims or
// quotes differently is another name, not a lost write).
std::string Plain(const std::string& s, bool value)
{
    std::string out;
    for (unsigned char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || (value && (c == ' ' || c == ',' || c == '=' || c == ';' || c == '[' || c == ']'));
        if (ok)
            out += char(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

using Contents = std::map<std::pair<std::string, std::string>, std::string>;

// Every section and key as the readers give them, first match of each name.
Contents ReadAll(const std::string& file)
{
    Contents c;
    for (const std::string& s : plat::ProfileSections(file))
        for (const std::string& k : plat::ProfileKeys(s, file))
            c.emplace(std::make_pair(Lower(s), Lower(k)), plat::ProfileGet(s, k, "", file));
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 2);
    const std::string file = fuzz::ScratchDir() + "TEST.INI";
    fuzz::WriteFile(file, parts[0]);
    fuzz::AgeFile(file); // parsed once, not at every read
    plat::ProfileFlushCache();

    // The buffer readers stay inside small buffers and end their text.
    char small[8];
    for (DWORD n : {0u, 1u, 2u, 8u}) {
        std::fill(small, small + sizeof small, '\x7E');
        const DWORD got = GetPrivateProfileSectionNames(small, n, file.c_str());
        FUZZ_CHECK(n == 0 || got < n);
    }
    const Contents before = ReadAll(file);
    for (const auto& [name, value] : before) {
        char buf[16];
        const DWORD got =
            GetPrivateProfileString(name.first.c_str(), name.second.c_str(), "", buf, sizeof buf, file.c_str());
        FUZZ_CHECK(got < sizeof buf && buf[got] == '\0');
        GetPrivateProfileInt(name.first.c_str(), name.second.c_str(), 0, file.c_str());
        GetPrivateProfileSection(name.first.c_str(), buf, sizeof buf, file.c_str());
    }
    if (parts.size() < 2)
        return 0;

    std::vector<std::string> lines;
    std::string rest = parts[1];
    for (int i = 0; i < 3; ++i) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    }
    const std::string section = Plain(lines[0], false), key = Plain(lines[1], false), value = Plain(lines[2], true);
    if (section.empty() || key.empty())
        return 0;
    // A quoted value reads back without its quotes: not ours to check.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return 0;
    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str()))
        return 0;
    FUZZ_CHECK(plat::ProfileGet(section, key, "<none>", file) == value);
    Contents after = ReadAll(file);
    after.erase({Lower(section), Lower(key)});
    Contents expected = before;
    expected.erase({Lower(section), Lower(key)});
    FUZZ_CHECK(after == expected);
    return 0;
}
