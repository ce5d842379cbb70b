/*
 * Builds and reads the texts exchanged with a dosing server: framed commands, canister and
 * dispense answers, and a formula file of sections and keys. Received bytes go through
 * Framer::Feed, which keeps an unfinished message between calls; ParseMessage then splits a
 * finished one into header and data, and the data goes to ParseCanister or ParseDispense according
 * to the code. In the other direction Frame puts header, data and checksum together. Numbers are
 * written with a decimal point and read with either point or comma. Apart from Framer and
 * Sequence, nothing here keeps state.
 */
#include "tessora/machines/GecoProtocol.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace geco {

namespace {

std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

bool TwoDigits(std::string_view s, int& out)
{
    if (s.size() < 2 || !std::isdigit(static_cast<unsigned char>(s[0])) ||
        !std::isdigit(static_cast<unsigned char>(s[1])))
        return false;
    out = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

// strtok: pieces between any of the separators, empty ones skipped.
std::vector<std::string> Tokens(std::string_view s, const char* seps)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        // strchr also finds the terminating zero of seps, so a zero byte in the text separates
        // pieces too.
        if (std::strchr(seps, c)) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Accepts a decimal comma and ignores text after the number. Text that starts with no number gives
// 0, so a caller cannot tell it from a real zero.
double Number(const std::string& s)
{
    std::string t = s;
    for (char& c : t)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // "nan" or "inf" from the server is no level.
    return end == t.c_str() || !std::isfinite(v) ? 0.0 : v;
}

bool WholeNumber(const std::string& s, long& out)
{
    std::string t = Trim(s);
    if (t.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // Anything left after the digits refuses the whole text, so "12a" is no number, and out keeps
    // its old value.
    if (*end != '\0')
        return false;
    out = v;
    return true;
}

std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return s;
}

// A text without a letter, a digit or a byte from 0x80 up becomes "?", so "" and "--" both do. The
// high bytes count so that a text wholly in non-ASCII letters is kept.
std::string OrAsk(const std::string& s)
{
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            return OneLine(s);
    return "?";
}

std::string Hex(unsigned v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

} // namespace

int ClampWait(long ms)
{
    // The range is tested while the value is still a long, so the cast to int cannot overflow.
    return ms < 0 || ms > kHour ? kHour : int(ms);
}

std::string Checksum(std::string_view text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    char b[4];
    std::snprintf(b, sizeof b, "%02X", sum % 256);
    return b;
}

std::string Frame(int code, int seq, std::string_view data, int sender)
{
    char head[16];
    std::snprintf(head, sizeof head, "%02d%02d%02d", sender % 100, seq % 100, code % 100);
    std::string f = head;
    f.append(data);
    // The "@" goes in before the sum is taken, so the checksum covers it. Code 19 with sequence
    // number 1, sender 2 and no data gives "020119@", whose bytes add up to 365; 365 - 256 = 109
    // is 6D, and the frame is "020119@6D".
    f += '@';
    return f + Checksum(f);
}

bool ParseMessage(std::string_view text, Message& out)
{
    out = Message{};
    if (text.size() <= 6)
        return false;
    if (!TwoDigits(text.substr(0, 2), out.sender) || !TwoDigits(text.substr(2, 2), out.seq) ||
        !TwoDigits(text.substr(4, 2), out.code))
        return false;
    out.text = std::string(text);
    // The search starts behind the header. Without an "@" the data runs to the end of the text and
    // hasAt stays false.
    size_t at = text.find('@', 6);
    out.hasAt = at != std::string_view::npos;
    out.data = Trim(text.substr(6, out.hasAt ? at - 6 : std::string_view::npos));
    return true;
}

bool IsAckCode(int code)
{
    return code == 0 || (code >= 90 && code <= 99);
}

const char* AckName(int code)
{
    return code == 0 ? "ACK" : code == 99 ? "NACK" : code == 98 ? "BUSY" : "UNK";
}

std::vector<std::string> Framer::Feed(std::string_view bytes, std::vector<std::string>* dropped)
{
    std::vector<std::string> out;
    for (char c : bytes) {
        m_buf += c;
        size_t at = m_buf.find('@');
        // Bytes are added one at a time, so the size meets at + 3 exactly when the second checksum
        // character arrives. What follows in the same piece starts a new message in the emptied
        // buffer.
        if (at != std::string::npos && m_buf.size() == at + 3) {
            out.push_back(m_buf);
            m_buf.clear();
        } else if (at == std::string::npos && m_buf.size() > kMaxMessage) {
            if (dropped)
                dropped->push_back(m_buf.substr(0, 64));
            m_buf.clear();
        }
    }
    return out;
}

int Sequence::Next()
{
    // The start value 0 makes the first number 1, and 99 is followed by 1, so 0 is never handed
    // out.
    m_last = m_last >= 99 ? 1 : m_last + 1;
    return m_last;
}

CanisterAnswer ParseCanister(std::string_view data)
{
    CanisterAnswer c;
    if (data.size() < 2)
        return c;
    // The first character is skipped and the rest cut into pieces counted from 1.
    // "(05,AB,0,0,0,1.5,2,0.25)" gives code AB, level 1500, capacity 2000 and reserve 250. Empty
    // pieces do not count, so the zeros CanisterData writes in the unused fields keep the later
    // positions right.
    std::vector<std::string> t = Tokens(data.substr(1), "(,)");
    // A piece that is absent reads as an empty text, which Number turns into 0, so a short answer
    // gives zeros.
    auto at = [&t](size_t n) { return n <= t.size() ? t[n - 1] : std::string(); };
    c.code = Trim(at(2));
    c.level = Number(at(6)) * 1000.0;
    c.capacity = Number(at(7)) * 1000.0;
    c.reserve = Number(at(8)) * 1000.0;
    return c;
}

std::string CanisterData(int number, const CanisterAnswer& c)
{
    char head[8];
    std::snprintf(head, sizeof head, "%02d", number % 100);
    return std::string("(") + head + "," + c.code + ",0,0,0," + FormatG(c.level / 1000.0) + "," +
           FormatG(c.capacity / 1000.0) + "," + FormatG(c.reserve / 1000.0) + ")";
}

DispenseAnswer ParseDispense(std::string_view data)
{
    DispenseAnswer a;
    // "0(AB,12,0)(C,3,0)" becomes "0", "AB,12,0" and "C,3,0". The cut to six pieces leaves the
    // result and at most five colorants.
    std::vector<std::string> t = Tokens(data, "()");
    if (t.size() > 6)
        t.resize(6);
    long result = 0;
    if (t.empty() || !WholeNumber(t[0], result))
        return a;
    a.hasResult = true;
    a.result = int(result);
    for (size_t i = 1; i < t.size(); ++i) {
        // code, amount not dispensed, a third field not used
        std::vector<std::string> f;
        std::string cur;
        for (char c : t[i]) {
            // Only the first two commas split; later ones stay in the third field.
            if (c == ',' && f.size() < 2) {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        f.push_back(cur);
        DispenseAnswer::Left l;
        l.code = Trim(f[0]);
        if (l.code.empty())
            continue;
        long v = 0;
        // An amount that is missing or no whole number stays 0, but the colorant is still listed.
        if (f.size() > 1 && WholeNumber(f[1], v))
            l.amount = v;
        a.left.push_back(l);
    }
    return a;
}

std::string FormatG(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    for (char* p = b; *p; ++p)
        if (*p == ',')
            *p = '.';
    return b;
}

std::string WriteFormula(const FormulaInput& in)
{
    std::string s;
    auto line = [&s](const std::string& key, const std::string& value) { s += key + "=" + OneLine(value) + "\n"; };
    // The count is written before the components, so it is taken in a pass of its own. Its
    // condition must stay the opposite of the skip in the loop below, or NumComponents would not
    // match the sections written.
    int n = 0;
    for (const FormulaComponent& c : in.components)
        if (!c.code.empty() && c.quantity > 0)
            ++n;
    s += "[FORMULA]\n";
    line("NumComponents", std::to_string(n));
    line("NumBases", "1");
    line("System", OrAsk(in.system));
    line("Brand", OrAsk(in.brand));
    line("Code", OrAsk(in.code));
    line("Version", "0");
    line("Description", OrAsk(in.description));
    line("RGBCode", Hex(in.rgb));
    line("CanSize", FormatG(in.baseQuantity / 1000.0));
    line("CanSizeMax", FormatG(in.baseQuantity / 1000.0 * 1.2));
    line("CanSizeUnit", in.unit);
    line("CanNumber", std::to_string(in.cans));
    s += "[BASE]\n";
    line("BaseCode", "BASE");
    line("Description", "Base");
    line("RGBCode", "00");
    line("BaseEnabled", "false");
    line("BaseUnit", in.unit);
    // The base is what the colorants leave: a quantity of 1000 with a share of 0.1 is written as
    // 0.9.
    line("BaseQuantity", FormatG(in.baseQuantity * (1.0 - in.colorantShare) / 1000.0));
    for (const FormulaComponent& c : in.components) {
        if (c.code.empty() || c.quantity <= 0)
            continue;
        s += "[COMPONENT]\n";
        line("ComponentCode", c.code);
        line("Description", c.description);
        line("RGBCode", Hex(c.rgb));
        line("ComponentEnabled", "true");
        line("ComponentUnit", "[" + FormatG(c.fraction) + "]");
        line("ComponentQuantity", std::to_string(c.quantity));
    }
    return s;
}

bool ReadFormula(std::string_view text, FormulaInput& out)
{
    out = FormulaInput{};
    std::string section;
    bool sawFormula = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string l = Trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
            section = l;
            if (section == "[FORMULA]")
                sawFormula = true;
            // The entry is added as soon as the section opens, which is why components.back() is
            // valid for the keys that follow.
            if (section == "[COMPONENT]")
                out.components.emplace_back();
            continue;
        }
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        // The first "=" splits the line, so a value may hold further ones.
        std::string key = l.substr(0, eq), value = l.substr(eq + 1);
        if (section == "[FORMULA]") {
            if (key == "Code")
                out.code = value;
            else if (key == "CanNumber")
                out.cans = std::atoi(value.c_str());
            else if (key == "CanSizeUnit")
                out.unit = value;
        } else if (section == "[COMPONENT]") {
            FormulaComponent& c = out.components.back();
            if (key == "ComponentCode")
                c.code = value;
            else if (key == "ComponentQuantity")
                c.quantity = std::atol(value.c_str());
            else if (key == "ComponentUnit")
                c.fraction = Number(value.size() >= 2 ? value.substr(1, value.size() - 2) : value);
            else if (key == "Description")
                c.description = value;
        }
    }
    return sawFormula;
}

} // namespace geco
