/*
 * Saves and restores a list of properties through their get and set callbacks, either as a byte
 * stream or as a bag of named values. The stream carries no names or type marks, so the order and
 * types of the Add calls are its format, and saving and loading must use the same list. The bag is
 * matched by name and does not depend on order. Both loaders finish with each entry holding either
 * a value its setter accepted or the default that was handed to the setter.
 */
#include "controls/common/PropExchange.h"

#include <strings.h>

#include <cstring>

namespace ctl {

using namespace plat::automation;

// Names that differ only in case count as the same key, so a bag lookup for "Caption" also finds
// "CAPTION".
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

void PutU32(std::string& out, std::uint32_t v)
{
    // The lowest byte goes first whatever the machine's byte order: 0x10000 is written as 00 00 01
    // 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, std::uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void PutDouble(std::string& out, double d)
{
    std::uint64_t u = 0;
    // Copying the bits into an integer lets the shifts below fix the byte order, and no precision
    // is lost.
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char((u >> (8 * i)) & 0xFF));
}
void PutString(std::string& out, const std::string& s)
{
    // The length prefix counts bytes, not characters, and no terminator follows the text.
    PutU32(out, std::uint32_t(s.size()));
    out += s;
}

// Reads the stream front to back. It only refers to the bytes, so they must outlive it, and pos
// never passes the end of them.
struct Reader {
    const std::string& s;
    size_t pos = 0;
    bool Get(void* dst, size_t n)
    {
        // Subtracting from the size cannot wrap because pos is at most the size, whereas pos + n
        // could overflow. A failed read leaves pos where it was.
        if (s.size() - pos < n)
            return false;
        std::memcpy(dst, s.data() + pos, n);
        pos += n;
        return true;
    }
    bool U32(std::uint32_t& v)
    {
        unsigned char b[4];
        if (!Get(b, 4))
            return false;
        v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
            (std::uint32_t(b[3]) << 24);
        return true;
    }
    bool U16(std::uint16_t& v)
    {
        unsigned char b[2];
        if (!Get(b, 2))
            return false;
        v = std::uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool Double(double& d)
    {
        unsigned char b[8];
        if (!Get(b, 8))
            return false;
        std::uint64_t u = 0;
        // Starts from the last byte, the highest one, to undo the order PutDouble wrote.
        for (int i = 7; i >= 0; --i)
            u = (u << 8) | b[i];
        std::memcpy(&d, &u, 8);
        return true;
    }
    bool String(std::string& out)
    {
        std::uint32_t n = 0;
        // Strings of the controls are short; a huge length is damage.
        if (!U32(n) || n > 0x100000 || s.size() - pos < n)
            return false;
        out.assign(s.data() + pos, n);
        pos += n;
        return true;
    }
};

} // namespace

// Each call appends one value to the stream layout. A new property belongs at the end, since
// inserting it earlier would shift the values after it in streams already saved.
void PropExchange::Add(std::string name, Type type, std::function<Variant()> get,
                       std::function<bool(const Variant&)> set, Variant def)
{
    m_entries.push_back(Entry{std::move(name), type, std::move(get), std::move(set), std::move(def)});
}

void PropExchange::ResetDefaults() const
{
    for (const Entry& e : m_entries)
        e.set(e.def);
}

std::string PropExchange::SaveStream() const
{
    std::string out;
    PutU32(out, kPersistVersion);
    for (const Entry& e : m_entries) {
        // The conversion results below are not checked; the zero starting values mean that
        // something is written for each entry, which keeps the later ones in position.
        Variant v = e.get();
        std::int32_t l = 0;
        double d = 0;
        bool b = false;
        switch (e.type) {
        case Type::Long:
        case Type::Color:
            ToLong(v, l);
            PutU32(out, std::uint32_t(l));
            break;
        case Type::Short:
            ToLong(v, l);
            // Only the low 16 bits are stored; -2 becomes 0xFFFE, and loading sign-extends it back
            // to -2.
            PutU16(out, std::uint16_t(l));
            break;
        case Type::Double:
            ToDouble(v, d);
            PutDouble(out, d);
            break;
        case Type::Bool:
            ToBool(v, b);
            PutU16(out, b ? 0xFFFF : 0);
            break;
        case Type::String: {
            std::string s;
            ToString(v, s);
            PutString(out, s);
            break;
        }
        case Type::Font: {
            FontDesc f;
            if (auto p = std::get_if<FontDesc>(&v))
                f = *p;
            // This field order must match the read in LoadStream. A five-byte face name takes 4 +
            // 5 + 8 + 2 + 2 + 2 = 23 bytes.
            PutString(out, f.face);
            PutDouble(out, f.size);
            PutU16(out, std::uint16_t(f.weight));
            PutU16(out, std::uint16_t(f.charset));
            PutU16(out, std::uint16_t((f.italic ? 1 : 0) | (f.underline ? 2 : 0) | (f.strikeout ? 4 : 0)));
            break;
        }
        }
    }
    return out;
}

bool PropExchange::LoadStream(const std::string& bytes) const
{
    // Defaults go in first so that entries after an early stop below already have a value.
    ResetDefaults();
    Reader r{bytes};
    std::uint32_t version = 0;
    if (!r.U32(version))
        return false;
    // Older and newer versions hold the same sequence; what is there loads.
    for (const Entry& e : m_entries) {
        Variant v;
        std::uint32_t u = 0;
        std::uint16_t w = 0;
        double d = 0;
        std::string s;
        bool ok = true;
        switch (e.type) {
        case Type::Long:
        case Type::Color:
            ok = r.U32(u);
            // Colours share this path: 0x80000005 becomes a negative number here but keeps its
            // bits.
            v = std::int32_t(u);
            break;
        case Type::Short:
            ok = r.U16(w);
            v = std::int32_t(std::int16_t(w));
            break;
        case Type::Double:
            ok = r.Double(d);
            v = d;
            break;
        case Type::Bool:
            ok = r.U16(w);
            // Any nonzero word counts as true, not just the 0xFFFF that SaveStream writes.
            v = w != 0;
            break;
        case Type::String:
            ok = r.String(s);
            v = s;
            break;
        case Type::Font: {
            FontDesc f;
            std::uint16_t weight = 0, charset = 0, flags = 0;
            ok = r.String(f.face) && r.Double(f.size) && r.U16(weight) && r.U16(charset) && r.U16(flags);
            f.weight = weight;
            f.charset = charset;
            f.italic = flags & 1;
            f.underline = flags & 2;
            f.strikeout = flags & 4;
            v = f;
            break;
        }
        }
        // Without the missing bytes the position of later values is unknown, so reading stops;
        // entries already set keep their loaded values.
        if (!ok)
            return false;
        // A refused value does not stop the load, because its bytes were consumed and the next
        // entry is still aligned.
        if (!e.set(v))
            e.set(e.def);
    }
    return true;
}

void PropExchange::SaveBag(PropertyBag& bag) const
{
    // Other names already in the bag are left alone.
    for (const Entry& e : m_entries)
        bag[e.name] = e.get();
}

void PropExchange::LoadBag(const PropertyBag& bag) const
{
    for (const Entry& e : m_entries) {
        auto it = bag.find(e.name);
        if (it == bag.end() || !e.set(it->second))
            e.set(e.def);
    }
}

} // namespace ctl
