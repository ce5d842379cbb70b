// The two hives are INI files of our own (HKLM.reg, HKCU.reg): one section
// per key path, one line per value, "name=sz:text" or "name=dword:0000002a".
// Names and texts are %-escaped where the file form could not hold them, so
// any value survives a round trip. Reading and writing go through the INI
// core by exact path (never the profile functions, whose file names are
// mapped through the drive table kept here), which gives case-insensitive
// names, crash-safe writes and notice of changes made by another process.
#include "platform/registry.h"

#include "platform/hexdigit.h"
#include "platform/nocase.h"
#include "platform/inifile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_set>

namespace plat::reg {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Takes an unsigned char so that bytes from 0x80 up give a valid table index; '%' (0x25) comes out
// as "%25".
void AppendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// A value name: the empty (default) name is "@"; bytes the INI form would
// misread are escaped.
std::string EncodeName(const std::string& name)
{
    if (name.empty())
        return "@";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = name[i];
        // Spaces need escaping only at the ends. A leading '@' is escaped too, so a value really
        // named "@" is stored as "%40" and cannot be taken for the default value.
        bool edge = i == 0 || i + 1 == name.size();
        if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '"' || c == '\'' ||
            (i == 0 && (c == ';' || c == '[' || c == '@')) || (edge && c == ' '))
            AppendEscaped(out, c);
        else
            out += char(c);
    }
    return out;
}

// Escapes less than EncodeName: the text follows a type prefix such as "sz:", so a leading space
// is never at the edge of the stored value and only a trailing one needs care.
std::string EncodeText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c < 0x20 || c == 0x7F || c == '%' || (i + 1 == text.size() && c == ' '))
            AppendEscaped(out, c);
        else
            out += char(c);
    }
    return out;
}

std::string Decode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands, so "50%" decodes to itself.
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Key paths: backslashes (or slashes) between parts, none at the ends, no
// empty parts; "]" and "%" escaped so the path is a valid section name.
std::string NormalizeKey(const std::string& key)
{
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = i;
        while (j < key.size() && key[j] != '\\' && key[j] != '/')
            ++j;
        // An empty part is skipped, which drops leading, trailing and doubled separators:
        // "/Software//App/" becomes "Software\App". A key of separators alone becomes the empty
        // string, which callers test for.
        if (j > i) {
            if (!out.empty())
                out += '\\';
            for (size_t k = i; k < j; ++k) {
                unsigned char c = key[k];
                if (c < 0x20 || c == ']' || c == '%' || c == '[')
                    AppendEscaped(out, c);
                else
                    out += char(c);
            }
        }
        i = j + 1;
    }
    return out;
}

std::string HiveFile(Root root)
{
    return Folder() + (root == Root::LocalMachine ? "HKLM.reg" : "HKCU.reg");
}

bool MakeFolders(const std::string& folder)
{
    // Starts at 1 so that the root slash of an absolute path is not taken as an empty folder name.
    // For "/a/b/" the calls are "/a", "/a/b" and "/a/b/", and a folder that exists already counts
    // as success.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            std::string part = folder.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::optional<std::string> Raw(Root root, const std::string& key, const std::string& name)
{
    std::string k = NormalizeKey(key);
    // The hive's root has no section of its own, so it can hold no values.
    if (k.empty())
        return std::nullopt;
    return ini::Get(HiveFile(root), k, EncodeName(name));
}

bool Write(Root root, const std::string& key, const std::string& name, const std::string& raw)
{
    std::string k = NormalizeKey(key);
    // The folder is made on writing only; reading leaves the disk as it is.
    if (k.empty() || !MakeFolders(Folder()))
        return false;
    return ini::Set(HiveFile(root), k, EncodeName(name), raw);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    // The size test comes first so that the piece compared is exactly as long as the prefix. With
    // equal sizes this is a test for equality, which DeleteKey and KeyExists use.
    return s.size() >= prefix.size() && EqualsNoCase(std::string_view(s).substr(0, prefix.size()), prefix);
}

// "%NAME%" becomes the variable's value; "%%", an unknown or unfinished name
// stay as written.
std::string ExpandEnvironment(const std::string& s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find('%', i);
        if (open == std::string::npos)
            break;
        size_t close = s.find('%', open + 1);
        if (close == std::string::npos)
            break;
        out.append(s, i, open - i);
        std::string name = s.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : getenv(name.c_str());
        if (value) {
            out += value;
            i = close + 1;
        } else {
            out.append(s, open, close - open);
            // In "%NOPE%HOME%" with NOPE unset, "%NOPE" is copied and the search resumes at the
            // second '%', so HOME is still expanded. Inserted values are not scanned again.
            i = close; // the closing % may open the next name
        }
    }
    out.append(s, i, std::string::npos);
    return out;
}

} // namespace

// Read from the environment on each call; a variable set to nothing counts as unset. The result
// ends in a slash, so HiveFile can append the file name directly.
std::string Folder()
{
    std::string dir;
    if (const char* e = getenv("TESSORA_REGISTRY_DIR"); e && *e) {
        dir = e;
    } else if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) {
        dir = std::string(x) + "/tessora/registry";
    } else {
        const char* h = getenv("HOME");
        dir = std::string(h && *h ? h : "/tmp") + "/.config/tessora/registry";
    }
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::optional<std::string> GetString(Root root, const std::string& key, const std::string& name)
{
    auto v = Raw(root, key, name);
    if (!v)
        return std::nullopt;
    if (v->compare(0, 3, "sz:") == 0)
        return Decode(v->substr(3));
    // Decoding must come before expansion, because EncodeText stored each '%' as "%25":
    // "%25HOME%25/x" turns back into "%HOME%/x", and then the variable is found.
    if (v->compare(0, 7, "expand:") == 0)
        return ExpandEnvironment(Decode(v->substr(7)));
    // A value of another type, such as a dword, answers as if it were absent.
    return std::nullopt;
}

bool SetExpandString(Root root, const std::string& key, const std::string& name, const std::string& value)
{
    return Write(root, key, name, "expand:" + EncodeText(value));
}

std::optional<DWORD> GetDword(Root root, const std::string& key, const std::string& name)
{
    auto v = Raw(root, key, name);
    if (!v || v->compare(0, 6, "dword:") != 0)
        return std::nullopt;
    std::string digits = v->substr(6);
    // Eight hex digits are 32 bits, so the sum below cannot overflow; "0000002a" gives 2 * 16 + 10
    // = 42.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    DWORD n = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = n * 16 + DWORD(d);
    }
    return n;
}

bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value)
{
    return Write(root, key, name, "sz:" + EncodeText(value));
}

bool SetDword(Root root, const std::string& key, const std::string& name, DWORD value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(value));
    return Write(root, key, name, std::string("dword:") + buf);
}

bool DeleteValue(Root root, const std::string& key, const std::string& name)
{
    std::string k = NormalizeKey(key);
    if (k.empty())
        return false;
    // Asked first so that deleting a value that is not there answers false.
    if (!Raw(root, key, name))
        return false;
    return ini::DeleteKey(HiveFile(root), k, EncodeName(name));
}

bool DeleteKey(Root root, const std::string& key)
{
    std::string k = NormalizeKey(key);
    if (k.empty())
        return false;
    std::string file = HiveFile(root);
    bool any = false;
    for (const std::string& s : ini::Sections(file)) {
        // The added backslash keeps siblings out: for "A\B" the sections "a\b" and "A\B\C" match,
        // but "A\BC" does not.
        if (s.size() == k.size() ? StartsWithNoCase(s, k) : StartsWithNoCase(s, k + "\\")) {
            // Stops at the first failure; sections deleted before it stay deleted.
            if (!ini::DeleteSection(file, s))
                return false;
            any = true;
        }
    }
    return any;
}

bool KeyExists(Root root, const std::string& key)
{
    std::string k = NormalizeKey(key);
    if (k.empty())
        return false;
    // A key with no section of its own still exists when a subkey has one: "A\B" alone makes "A"
    // exist.
    for (const std::string& s : ini::Sections(HiveFile(root)))
        if (s.size() == k.size() ? StartsWithNoCase(s, k) : StartsWithNoCase(s, k + "\\"))
            return true;
    return false;
}

std::vector<std::string> ValueNames(Root root, const std::string& key)
{
    std::vector<std::string> out;
    std::string k = NormalizeKey(key);
    if (k.empty())
        return out;
    for (const std::string& n : ini::Keys(HiveFile(root), k))
        out.push_back(n == "@" ? std::string() : Decode(n));
    return out;
}

std::vector<std::string> SubKeys(Root root, const std::string& key)
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    std::string k = NormalizeKey(key);
    // Unlike the other calls, an empty key is accepted here: the empty prefix matches every
    // section, which lists the top-level keys.
    std::string prefix = k.empty() ? std::string() : k + "\\";
    for (const std::string& s : ini::Sections(HiveFile(root))) {
        if (!StartsWithNoCase(s, prefix) || s.size() == prefix.size())
            continue;
        std::string child = s.substr(prefix.size());
        size_t bs = child.find('\\');
        if (bs != std::string::npos)
            child.resize(bs);
        // Deeper sections repeat their parent's name. For key "A", the sections "A\B\C" and "a\b"
        // both yield the same child once case is folded; it is listed once, spelled as first met
        // ("B").
        if (seen.insert(FoldCase(child)).second)
            out.push_back(Decode(child));
    }
    return out;
}

} // namespace plat::reg
