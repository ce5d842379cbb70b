/*
 * Fills a printf-style text from a vector of typed values without letting a mismatch reach
 * snprintf. The text is first scanned into placeholder ranges, then their number and kinds are
 * compared with the values, and only if all agree is each placeholder formatted on its own and
 * joined with the literal text around it. Otherwise the text comes back unformatted with the
 * values appended, so the data still shows.
 */
#include "tessora/core/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum class Kind { Text, Integer, Number };

struct Spec {
    // Half-open range: in "a%5dz" begin is 1 and end is 4.
    size_t begin, end; // the placeholder's bytes, '%' to conversion
    Kind kind;
};

// The placeholders of `text`; false on one it does not know.
bool Scan(const std::string& text, std::vector<Spec>& specs)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        const size_t begin = i++;
        // Leaves i on the second '%', so the loop's own increment steps past the pair.
        if (i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() && std::strchr("-+ #0", text[i]))
            ++i;
        // Width is capped at three digits and precision at two; '*' is rejected further down as an
        // unknown conversion, so no placeholder uses up an extra argument.
        for (int n = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (++n > 3)
                return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            for (int n = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                if (++n > 2)
                    return false;
        }
        if (i < text.size() && text[i] == 'l')
            ++i; // %ld, %lf: the value's own width decides
        if (i >= text.size())
            return false;
        const char c = text[i];
        Kind k;
        if (c == 's')
            k = Kind::Text;
        else if (std::strchr("diuxXc", c))
            k = Kind::Integer;
        else if (std::strchr("fgeEG", c))
            k = Kind::Number;
        else
            return false;
        specs.push_back({begin, i + 1, k});
    }
    return true;
}

std::string Plain(const FormatValue& v)
{
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    if (auto n = std::get_if<long long>(&v))
        return std::to_string(*n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(v));
    return buf;
}

std::string One(const std::string& spec, const FormatValue& v)
{
    std::string f = spec;
    // Drops the caller's 'l' so the length modifier can match the stored type: "%5ld" becomes
    // "%5d" here and "%5lld" below.
    if (f.size() > 2 && f[f.size() - 2] == 'l')
        f.erase(f.size() - 2, 1);
    std::vector<char> buf(512);
    int n = 0;
    if (auto s = std::get_if<std::string>(&v)) {
        // Strings have no length limit, so a first call only measures and the buffer is sized to
        // fit, plus the terminator.
        n = std::snprintf(nullptr, 0, f.c_str(), s->c_str());
        buf.resize(size_t(n > 0 ? n : 0) + 1);
        n = std::snprintf(buf.data(), buf.size(), f.c_str(), s->c_str());
    } else if (auto i = std::get_if<long long>(&v)) {
        // %c takes an int, so it must not get the "ll" modifier.
        if (f.back() == 'c') {
            n = std::snprintf(buf.data(), buf.size(), f.c_str(), int(*i));
        } else {
            f.insert(f.size() - 1, "ll");
            n = std::snprintf(buf.data(), buf.size(), f.c_str(), *i);
        }
    } else {
        n = std::snprintf(buf.data(), buf.size(), f.c_str(), std::get<double>(v));
    }
    if (n < 0)
        return {};
    // snprintf returns the untruncated length: for "%600d" n is 600, but only 511 characters were
    // written.
    return std::string(buf.data(), std::min(size_t(n), buf.size() - 1));
}

bool Fits(Kind k, const FormatValue& v)
{
    switch (k) {
    case Kind::Text:
        return std::holds_alternative<std::string>(v);
    case Kind::Integer:
        return std::holds_alternative<long long>(v);
    case Kind::Number:
        return std::holds_alternative<double>(v);
    }
    return false;
}

} // namespace

std::string FormatChecked(const std::string& text, const std::vector<FormatValue>& values)
{
    std::vector<Spec> specs;
    // The count check must come before the loop, which indexes values by placeholder.
    bool ok = Scan(text, specs) && specs.size() == values.size();
    for (size_t i = 0; ok && i < specs.size(); ++i)
        ok = Fits(specs[i].kind, values[i]);
    if (!ok) {
        std::string out = text;
        for (const FormatValue& v : values)
            out += " " + Plain(v);
        return out;
    }
    std::string out;
    size_t at = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        // Text between placeholders, "%%" becoming "%".
        for (size_t j = at; j < specs[i].begin; ++j) {
            out += text[j];
            // Stops at the placeholder's start, so in "%%%d" the third '%' is left for One.
            if (text[j] == '%' && j + 1 < specs[i].begin && text[j + 1] == '%')
                ++j;
        }
        out += One(text.substr(specs[i].begin, specs[i].end - specs[i].begin), values[i]);
        at = specs[i].end;
    }
    for (size_t j = at; j < text.size(); ++j) {
        out += text[j];
        if (text[j] == '%' && j + 1 < text.size() && text[j + 1] == '%')
            ++j;
    }
    return out;
}
