#include "platform/inifile.h"

#include "platform/atomicfile.h"
#include "platform/nocase.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace plat::ini {
namespace {

bool IsBlankByte(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlankByte((unsigned char)s[b]))
        ++b;
    while (e > b && IsBlankByte((unsigned char)s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

constexpr const char* kEol = "\r\n";

struct Line {
    enum Kind { Blank, Other, Comment, Header, Key } kind = Blank;
    size_t begin = 0; // first byte
    size_t end = 0;   // end of the content (before CR LF / LF)
    size_t next = 0;  // first byte of the next line
    size_t nameB = 0, nameE = 0, valB = 0, valE = 0;
};

struct Section {
    std::string name;                             // as written, trimmed
    size_t header = 0;                            // line index of "[name]"
    size_t end = 0;                               // line index after the body
    std::unordered_map<std::string, size_t> keys; // folded name -> first line
    std::vector<size_t> keyOrder;                 // first line of each distinct key
};

struct Parsed {
    std::string data;
    std::vector<Line> lines;
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> firstSection; // folded name -> index

    std::string_view Text(size_t b, size_t e) const { return std::string_view(data).substr(b, e - b); }
    std::string_view Name(const Line& l) const { return Text(l.nameB, l.nameE); }
    std::string_view Value(const Line& l) const { return Text(l.valB, l.valE); }

    const Section* Find(std::string_view section) const
    {
        auto it = firstSection.find(plat::FoldCase(Trim(section)));
        return it == firstSection.end() ? nullptr : &sections[it->second];
    }
    const Line* FindKey(const Section& s, std::string_view key) const
    {
        auto it = s.keys.find(plat::FoldCase(Trim(key)));
        return it == s.keys.end() ? nullptr : &lines[it->second];
    }
};

void ParseLine(const std::string& d, Line& l)
{
    size_t p = l.begin;
    // A byte-order mark left by an editor is not part of the first line.
    if (p == 0 && d.compare(0, 3, "\xEF\xBB\xBF") == 0)
        p = 3;
    while (p < l.end && IsBlankByte((unsigned char)d[p]))
        ++p;
    if (p == l.end) {
        l.kind = Line::Blank;
        return;
    }
    if (d[p] == '[') {
        size_t close = d.find(']', p + 1);
        if (close == std::string::npos || close >= l.end) {
            l.kind = Line::Other;
            return;
        }
        l.kind = Line::Header;
        l.nameB = p + 1;
        l.nameE = close;
    } else if (d[p] == ';') {
        l.kind = Line::Comment;
        return;
    } else {
        size_t eq = d.find('=', p);
        if (eq == std::string::npos || eq >= l.end) {
            l.kind = Line::Other;
            return;
        }
        l.kind = Line::Key;
        l.nameB = p;
        l.nameE = eq;
        l.valB = eq + 1;
        l.valE = l.end;
    }
    while (l.nameE > l.nameB && IsBlankByte((unsigned char)d[l.nameE - 1]))
        --l.nameE;
    while (l.nameB < l.nameE && IsBlankByte((unsigned char)d[l.nameB]))
        ++l.nameB;
    if (l.kind == Line::Key) {
        while (l.valB < l.valE && IsBlankByte((unsigned char)d[l.valB]))
            ++l.valB;
        while (l.valE > l.valB && IsBlankByte((unsigned char)d[l.valE - 1]))
            --l.valE;
        if (l.valB == l.valE)
            l.valB = l.valE = l.nameE < l.end ? d.find('=', l.nameE) + 1 : l.end;
    }
}

std::shared_ptr<Parsed> Parse(std::string data)
{
    auto p = std::make_shared<Parsed>();
    p->data = std::move(data);
    const std::string& d = p->data;
    size_t pos = 0;
    while (pos < d.size()) {
        Line l;
        l.begin = pos;
        size_t nl = d.find('\n', pos);
        if (nl == std::string::npos) {
            l.end = d.size();
            l.next = d.size();
        } else {
            l.end = nl;
            l.next = nl + 1;
        }
        if (l.end > l.begin && d[l.end - 1] == '\r')
            --l.end;
        ParseLine(d, l);
        p->lines.push_back(l);
        pos = l.next;
    }
    for (size_t i = 0; i < p->lines.size(); ++i) {
        const Line& l = p->lines[i];
        if (l.kind == Line::Header) {
            if (!p->sections.empty())
                p->sections.back().end = i;
            Section s;
            s.name = std::string(p->Name(l));
            s.header = i;
            p->firstSection.emplace(plat::FoldCase(s.name), p->sections.size());
            p->sections.push_back(std::move(s));
        } else if (l.kind == Line::Key && !p->sections.empty()) {
            Section& s = p->sections.back();
            if (s.keys.emplace(plat::FoldCase(p->Name(l)), i).second)
                s.keyOrder.push_back(i);
        }
    }
    if (!p->sections.empty())
        p->sections.back().end = p->lines.size();
    return p;
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long long mtimeNsec = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st)
{
    return Identity{st.st_dev, st.st_ino, st.st_size, (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec};
}

struct CacheEntry {
    Identity id;
    std::shared_ptr<Parsed> parsed;
    long long readAtSec = 0; // when the bytes were read (file system time)
};

// A file's time stamp is only as fine as its file system keeps it (a few
// milliseconds on ext4, two seconds on FAT): a change made in the same tick
// as our read leaves the identity unchanged. Until the stamp is this much
// older than our read, the bytes are read again and compared.
constexpr long long kRacySeconds = 3;

long long FileSystemNow()
{
    // Real time, not plat::Now(): it is compared with the file system's stamps.
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec;
}

bool Racy(const CacheEntry& e)
{
    return e.readAtSec - e.id.mtimeSec <= kRacySeconds;
}

std::mutex g_mutex;
std::unordered_map<std::string, CacheEntry> g_cache;

enum class LoadState { Ok, Missing, Unreadable };

bool ReadWhole(const std::string& path, std::string& out, struct stat& st)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

// The parsed file, from the cache while its identity on disk is unchanged.
// Called with g_mutex held.
std::shared_ptr<Parsed> Load(const std::string& path, LoadState* state = nullptr)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        g_cache.erase(path);
        if (state)
            *state = LoadState::Missing;
        return nullptr;
    }
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.id == IdentityOf(st) && !Racy(it->second)) {
        if (state)
            *state = LoadState::Ok;
        return it->second.parsed;
    }
    long long readAt = FileSystemNow();
    std::string data;
    struct stat rst;
    if (!ReadWhole(path, data, rst)) {
        g_cache.erase(path);
        if (state)
            *state = LoadState::Unreadable;
        return nullptr;
    }
    std::shared_ptr<Parsed> parsed;
    if (it != g_cache.end() && it->second.parsed->data == data)
        parsed = it->second.parsed; // same bytes: keep the parse
    else
        parsed = Parse(std::move(data));
    if (g_cache.size() > 256)
        g_cache.clear();
    g_cache[path] = CacheEntry{IdentityOf(rst), parsed, readAt};
    if (state)
        *state = LoadState::Ok;
    return parsed;
}

// Replaces the file whole and keeps the new parse. Called with g_mutex held.
bool Save(const std::string& path, const std::string& data)
{
    std::string written;
    if (!plat::WriteFileAtomic(path, data, &written))
        return false;
    g_cache.erase(path);
    g_cache.erase(written);
    struct stat st;
    if (stat(written.c_str(), &st) == 0)
        g_cache[path] = CacheEntry{IdentityOf(st), Parse(data), FileSystemNow()};
    return true;
}

std::vector<std::string> SectionNames(const Parsed& p)
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // An empty name would end a double-NUL list early.
    for (const Section& s : p.sections)
        if (!s.name.empty() && seen.insert(plat::FoldCase(s.name)).second)
            out.push_back(s.name);
    return out;
}

std::vector<std::string> KeyNames(const Parsed& p, const Section& s)
{
    std::vector<std::string> out;
    for (size_t i : s.keyOrder)
        if (!p.Name(p.lines[i]).empty())
            out.emplace_back(p.Name(p.lines[i]));
    return out;
}

std::vector<std::string> SectionLines(const Parsed& p, const Section& s)
{
    std::vector<std::string> out;
    for (size_t i = s.header + 1; i < s.end; ++i) {
        const Line& l = p.lines[i];
        if (l.kind == Line::Key)
            out.push_back(std::string(p.Name(l)) + "=" + std::string(p.Value(l)));
        else if (l.kind == Line::Other)
            out.emplace_back(Trim(p.Text(l.begin, l.end)));
    }
    return out;
}

// A last line may end without LF (or in a lone CR): what follows it needs a
// line end first.
bool EndsWithLf(const Parsed& p, const Line& l)
{
    return l.next > l.begin && p.data[l.next - 1] == '\n';
}

// First byte after the last meaningful line of a section (trailing blank
// lines stay where they are), and whether that line lacks a line end.
size_t BodyInsertPoint(const Parsed& p, const Section& s, bool* needEol)
{
    size_t last = s.header;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (p.lines[i].kind != Line::Blank)
            last = i;
    const Line& l = p.lines[last];
    *needEol = !EndsWithLf(p, l);
    return l.next;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A line break would add lines of its own to the file; a "]" in a section
// name or an "=" in a key could never be read back.
bool BadSection(std::string_view s)
{
    return HasLineBreak(s) || s.find(']') != std::string_view::npos;
}

bool BadKey(std::string_view k)
{
    return HasLineBreak(k) || k.find('=') != std::string_view::npos;
}

std::string WithFinalEol(const std::string& d)
{
    if (d.empty() || d.back() == '\n')
        return d;
    return d + kEol;
}

// Removes every section of that name, header to the next header.
bool DeleteSections(const Parsed& p, std::string_view section, std::string& out)
{
    std::string folded = plat::FoldCase(Trim(section));
    std::string d;
    size_t copied = 0;
    bool any = false;
    for (const Section& s : p.sections) {
        if (plat::FoldCase(s.name) != folded)
            continue;
        any = true;
        size_t b = p.lines[s.header].begin;
        size_t e = s.end < p.lines.size() ? p.lines[s.end].begin : p.data.size();
        d.append(p.data, copied, b - copied);
        copied = e;
    }
    d.append(p.data, copied, std::string::npos);
    out = std::move(d);
    return any;
}

// The file to change: an empty one when it does not exist yet; nullptr when
// it exists but cannot be read, so that it is never overwritten blind.
// Called with g_mutex held.
std::shared_ptr<Parsed> LoadForWrite(const std::string& path)
{
    LoadState state;
    std::shared_ptr<Parsed> p = Load(path, &state);
    if (state == LoadState::Unreadable)
        return nullptr;
    return p ? p : Parse({});
}

// The file's text with a new section header appended.
std::string WithNewSection(const Parsed& p, std::string_view section)
{
    return WithFinalEol(p.data) + "[" + std::string(Trim(section)) + "]" + kEol;
}

} // namespace

namespace {

// The files this thread's snapshot has read (null: missing or unreadable).
struct SnapshotFiles {
    int depth = 0;
    std::unordered_map<std::string, std::shared_ptr<Parsed>> files;
};
thread_local SnapshotFiles t_snapshot;

// Runs `read` on the parsed file under the lock; an empty answer when the
// file is missing or unreadable.
template <class F> auto Read(const std::string& path, F read) -> decltype(read(std::declval<const Parsed&>()))
{
    if (path.empty())
        return {};
    std::shared_ptr<Parsed> p;
    if (t_snapshot.depth > 0) {
        auto it = t_snapshot.files.find(path);
        if (it == t_snapshot.files.end()) {
            std::lock_guard lock(g_mutex);
            it = t_snapshot.files.emplace(path, Load(path)).first;
        }
        p = it->second;
    } else {
        std::lock_guard lock(g_mutex);
        p = Load(path);
    }
    // A parse is never changed once made, so it is read outside the lock.
    if (!p)
        return {};
    return read(*p);
}

// Runs `edit` on the file's text under the lock and saves what it returns,
// unless that is the text already there.
template <class F> bool Edit(const std::string& path, F edit)
{
    if (path.empty())
        return false;
    t_snapshot.files.erase(path);
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Parsed> p = LoadForWrite(path);
    if (!p)
        return false;
    std::string out = edit(*p);
    return out == p->data || Save(path, out);
}

} // namespace

std::optional<std::string> Get(const std::string& path, const std::string& section, const std::string& key)
{
    return Read(path, [&](const Parsed& p) -> std::optional<std::string> {
        const Section* s = p.Find(section);
        const Line* l = s ? p.FindKey(*s, key) : nullptr;
        if (!l)
            return std::nullopt;
        return std::string(Unquote(p.Value(*l)));
    });
}

std::vector<std::string> Sections(const std::string& path)
{
    return Read(path, [](const Parsed& p) { return SectionNames(p); });
}

std::vector<std::string> Keys(const std::string& path, const std::string& section)
{
    return Read(path, [&](const Parsed& p) {
        const Section* s = p.Find(section);
        return s ? KeyNames(p, *s) : std::vector<std::string>();
    });
}

std::vector<std::string> SectionLines(const std::string& path, const std::string& section)
{
    return Read(path, [&](const Parsed& p) {
        const Section* s = p.Find(section);
        return s ? SectionLines(p, *s) : std::vector<std::string>();
    });
}

bool Set(const std::string& path, const std::string& section, const std::string& key, const std::string& value)
{
    if (BadSection(section) || BadKey(key) || HasLineBreak(value))
        return false;
    return Edit(path, [&](const Parsed& p) {
        std::string name(Trim(key));
        const Section* s = p.Find(section);
        if (!s)
            return WithNewSection(p, section) + name + "=" + value + kEol;
        if (const Line* l = p.FindKey(*s, key)) {
            if (p.Value(*l) == value)
                return p.data;
            return p.data.substr(0, l->valB) + value + p.data.substr(l->valE);
        }
        bool needEol = false;
        size_t at = BodyInsertPoint(p, *s, &needEol);
        return p.data.substr(0, at) + (needEol ? kEol : "") + name + "=" + value + kEol + p.data.substr(at);
    });
}

bool DeleteKey(const std::string& path, const std::string& section, const std::string& key)
{
    if (BadSection(section) || BadKey(key))
        return false;
    return Edit(path, [&](const Parsed& p) {
        const Section* s = p.Find(section);
        if (!s || !p.FindKey(*s, key))
            return p.data;
        std::string folded = plat::FoldCase(Trim(key));
        std::string out;
        size_t copied = 0;
        for (size_t i = s->header + 1; i < s->end; ++i) {
            const Line& l = p.lines[i];
            if (l.kind != Line::Key || plat::FoldCase(p.Name(l)) != folded)
                continue;
            out.append(p.data, copied, l.begin - copied);
            copied = l.next;
        }
        out.append(p.data, copied, std::string::npos);
        return out;
    });
}

bool DeleteSection(const std::string& path, const std::string& section)
{
    if (BadSection(section))
        return false;
    return Edit(path, [&](const Parsed& p) {
        std::string out;
        return DeleteSections(p, section, out) ? out : p.data;
    });
}

bool ReplaceSection(const std::string& path, const std::string& section, const std::vector<std::string>& lines)
{
    if (BadSection(section))
        return false;
    std::string body;
    for (const std::string& line : lines) {
        if (HasLineBreak(line))
            return false;
        body += line;
        body += kEol;
    }
    return Edit(path, [&](const Parsed& p) {
        const Section* s = p.Find(section);
        if (!s)
            return WithNewSection(p, section) + body;
        const Line& h = p.lines[s->header];
        bool needEol = false;
        size_t bodyEnd = BodyInsertPoint(p, *s, &needEol);
        size_t bodyBegin = h.next;
        std::string headerEol = EndsWithLf(p, h) ? "" : kEol;
        return p.data.substr(0, bodyBegin) + headerEol + body +
               p.data.substr(bodyEnd > bodyBegin ? bodyEnd : bodyBegin);
    });
}

bool Merge(const std::string& data, const std::vector<SectionKeys>& wanted,
           const std::function<bool(std::string_view)>& owned, std::string& out)
{
    std::unordered_map<std::string, size_t> wantedAt;
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (BadSection(wanted[w].name))
            return false;
        for (const auto& [k, v] : wanted[w].keys)
            if (BadKey(k) || HasLineBreak(v))
                return false;
        wantedAt.emplace(plat::FoldCase(Trim(wanted[w].name)), w);
    }
    const std::shared_ptr<Parsed> parsed = Parse(data);
    const Parsed& p = *parsed;
    std::vector<bool> done(wanted.size(), false);
    std::string d;
    size_t line = 0;
    for (; line < p.lines.size() && p.lines[line].kind != Line::Header; ++line)
        d.append(p.Text(p.lines[line].begin, p.lines[line].next));
    for (const Section& s : p.sections) {
        const auto copy = [&](size_t i) { d.append(p.Text(p.lines[i].begin, p.lines[i].next)); };
        const std::string folded = plat::FoldCase(s.name);
        auto it = wantedAt.find(folded);
        const bool edit = it != wantedAt.end() && !done[it->second];
        if (!edit) {
            // Not ours, or a later copy of a wanted section, which nobody reads.
            const bool drop = it == wantedAt.end() && owned && owned(s.name);
            for (size_t i = s.header; i < s.end; ++i)
                if (!drop || (p.lines[i].kind != Line::Header && p.lines[i].kind != Line::Key))
                    copy(i);
            continue;
        }
        const SectionKeys& w = wanted[it->second];
        done[it->second] = true;
        std::unordered_map<std::string, size_t> keyAt;
        for (size_t k = 0; k < w.keys.size(); ++k)
            keyAt.emplace(plat::FoldCase(Trim(w.keys[k].first)), k);
        std::vector<bool> written(w.keys.size(), false);
        copy(s.header);
        size_t insertAt = d.size();
        bool insertNeedsEol = !EndsWithLf(p, p.lines[s.header]);
        for (size_t i = s.header + 1; i < s.end; ++i) {
            const Line& l = p.lines[i];
            if (l.kind != Line::Key) {
                copy(i);
                continue;
            }
            auto k = keyAt.find(plat::FoldCase(p.Name(l)));
            if (k == keyAt.end())
                continue; // no longer wanted
            if (written[k->second]) {
                copy(i); // a later line of the key, which nobody reads
            } else {
                written[k->second] = true;
                const std::string& value = w.keys[k->second].second;
                if (Unquote(p.Value(l)) == value)
                    copy(i);
                else
                    d.append(p.Text(l.begin, l.valB)).append(value).append(p.Text(l.valE, l.next));
            }
            insertAt = d.size();
            insertNeedsEol = !EndsWithLf(p, l);
        }
        std::string added;
        for (size_t k = 0; k < w.keys.size(); ++k)
            if (!written[k] && keyAt[plat::FoldCase(Trim(w.keys[k].first))] == k)
                added += std::string(Trim(w.keys[k].first)) + "=" + w.keys[k].second + kEol;
        if (!added.empty())
            d.insert(insertAt, (insertNeedsEol ? kEol : "") + added);
    }
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (done[w] || wantedAt[plat::FoldCase(Trim(wanted[w].name))] != w)
            continue;
        d = WithFinalEol(d) + "[" + std::string(Trim(wanted[w].name)) + "]" + kEol;
        for (const auto& [k, v] : wanted[w].keys)
            d += std::string(Trim(k)) + "=" + v + kEol;
    }
    out = std::move(d);
    return true;
}

void FlushCache()
{
    t_snapshot.files.clear();
    std::lock_guard lock(g_mutex);
    g_cache.clear();
}

Snapshot::Snapshot()
{
    ++t_snapshot.depth;
}

Snapshot::~Snapshot()
{
    if (--t_snapshot.depth == 0)
        t_snapshot.files.clear();
}

} // namespace plat::ini
