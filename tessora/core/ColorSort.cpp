// Sort orders of colour lists.
#include "tessora/core/ColorArchive.h"
#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int ByteCompare(const char* a, const char* b)
{
    const int r = std::strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The first differing lowered byte decides. If one text is the start of the other, the shorter
// comes first, as "AB" before "abc".
int NoCaseCompare(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = LowerByte((unsigned char)a[i]) - LowerByte((unsigned char)b[i]);
        if (d)
            return d < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
int CaseCompare(const std::string& a, const std::string& b)
{
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c)
{
    // Plain char may be signed, and bytes from 0xC0 up would then be negative and fail the last
    // test.
    const unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0;
}

// Value of the leading digits, capped so that long digit runs stay ordered.
long long DigitsValue(const char* s)
{
    long long v = 0;
    // Digits are taken in while v is below 10^17, so the result stays below 10^18 and cannot
    // overflow. Past 18 significant digits the rest of the run is skipped.
    for (; IsDigit(*s); ++s)
        v = v < 100000000000000000LL ? v * 10 + (*s - '0') : v;
    return v;
}
// Leading number as the C library reads it (sign and blanks allowed).
long long LeadingNumber(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

// Compared, never subtracted: leading numbers reach the ends of long long.
int Order(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Order 1: names with a number after a prefix.
int CompareNameNumber(const char* a, const char* b)
{
    const char* da = a;
    while (*da && !IsDigit(*da))
        ++da;
    const char* db = b;
    while (*db && !IsDigit(*db))
        ++db;
    // Names compare by number only if their first digits stand at the same position after
    // identical prefixes: "Red 9" comes before "Red 10" because 9 < 10. Text after the number is
    // not looked at, so "Red 9a" and "Red 9b" are equal here and keep their list order. All other
    // pairs fall back to byte order.
    if (*da && (da - a) == (db - b)) {
        const std::size_t prefix = std::size_t(da - a);
        if (prefix == 0 && IsDigit(*b))
            return Order(DigitsValue(da), DigitsValue(db));
        if (std::strncmp(a, b, prefix) == 0)
            return Order(DigitsValue(da), DigitsValue(db));
    }
    return ByteCompare(a, b);
}

struct CodeParts {
    long long number = 0;
    std::string letters, rest;
};
// Cuts a code into leading digits, the letters after them, and the remainder. The phase only moves
// forward, so digits after a letter belong to the rest: "12AB3" gives 12, "AB" and "3".
CodeParts SplitCode(const char* s)
{
    CodeParts p;
    int phase = 0; // 0 number, 1 letters, 2 rest
    for (; *s; ++s) {
        const char c = *s;
        if (phase == 0 && IsDigit(c)) {
            p.number = p.number < 100000000000000000LL ? p.number * 10 + (c - '0') : p.number;
            continue;
        }
        if (phase <= 1 && IsLetter(c)) {
            phase = 1;
            p.letters += c;
            continue;
        }
        phase = 2;
        p.rest += c;
    }
    return p;
}

// Order 2: natural order of codes.
int CompareCodes(const char* a, const char* b)
{
    const CodeParts pa = SplitCode(a), pb = SplitCode(b);
    // A number of 0 counts the same as no number. Codes with a positive number come before those
    // without, and two codes without one go on to their letters.
    if (pa.number > 0 && pb.number > 0) {
        if (pa.number != pb.number)
            return Order(pa.number, pb.number);
    } else if (pa.number >= 1) {
        return -1;
    } else if (pb.number >= 1) {
        return 1;
    }
    if (int r = NoCaseCompare(pa.letters, pb.letters))
        return r;
    if (int r = CaseCompare(pa.letters, pb.letters))
        return r;
    // Comparing the rest by value puts "12AB3" before "12AB10", where text order would reverse
    // them.
    if (int r = Order(LeadingNumber(pa.rest), LeadingNumber(pb.rest)))
        return r;
    if (int r = NoCaseCompare(pa.rest, pb.rest))
        return r;
    if (int r = CaseCompare(pa.rest, pb.rest))
        return r;
    // Reached by codes that differ only in how they are written, such as "012" and "12". The byte
    // order makes the result 0 only for identical codes.
    return ByteCompare(a, b);
}

// Delimiters side by side yield empty tokens, so "A, 5" gives "A", "" and "5". The last push is
// unconditional, so even an empty name returns one token.
std::vector<std::string> Tokens(const char* s)
{
    std::vector<std::string> out;
    std::string cur;
    auto push = [&]() {
        std::size_t b = 0, e = cur.size();
        while (b < e && (cur[b] == ' ' || cur[b] == '\t'))
            ++b;
        while (e > b && (cur[e - 1] == ' ' || cur[e - 1] == '\t'))
            --e;
        out.push_back(cur.substr(b, e - b));
        cur.clear();
    };
    for (; *s; ++s) {
        if (std::strchr(" ,;.:-_#=", *s))
            push();
        else
            cur += *s;
    }
    push();
    return out;
}

// Order 3: name tokens, numbers by value.
int CompareNameTokens(const char* a, const char* b)
{
    const std::vector<std::string> ta = Tokens(a), tb = Tokens(b);
    // The loop moves on only while both tokens are numbers of equal value; the first other pair
    // settles the order. "9 Blue" comes before "10 Red" by value, while "5 Red" and "05 Blue" tie
    // on 5 and are then decided by the bytes of the whole names.
    for (std::size_t i = 0; i < ta.size(); ++i) {
        const std::string empty;
        const std::string& x = ta[i];
        const std::string& y = i < tb.size() ? tb[i] : empty;
        const bool dx = !x.empty() && IsDigit(x[0]), dy = !y.empty() && IsDigit(y[0]);
        if (dx && dy) {
            if (int r = Order(DigitsValue(x.c_str()), DigitsValue(y.c_str())))
                return r;
            continue;
        }
        // A number goes before text and before a missing token, so "5 3" precedes "5".
        if (dx)
            return -1;
        if (dy)
            return 1;
        return ByteCompare(a, b);
    }
    return ByteCompare(a, b);
}

} // namespace

int CompareColors(const COLORREC& a, const COLORREC& b, int order)
{
    switch (order) {
    case 1:
        return CompareNameNumber(a.Name, b.Name);
    case 2:
        return CompareCodes(a.Code, b.Code);
    case 3:
        return CompareNameTokens(a.Name, b.Name);
    default:
        return ByteCompare(a.Name, b.Name);
    }
}

void SortColorList(COLORREC** list, int count, int order)
{
    if (!list || count < 1)
        return;
    // A merge sort: the name orders are not all strict orders, and a merge
    // stays inside the array whatever the comparison answers.
    std::vector<COLORREC*> tmp(static_cast<std::size_t>(count), nullptr);
    // Runs of 1, 2, 4 and so on are merged in pairs until one run covers the list. Only the
    // pointers move; the records stay where they are.
    for (int width = 1; width < count; width *= 2) {
        for (int lo = 0; lo < count; lo += 2 * width) {
            // Both bounds are clamped to count. With 5 entries and width 2, the run at 4 gets mid
            // = hi = 5 and is copied over without a partner.
            const int mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
            int i = lo, j = mid, k = lo;
            // The right entry is taken only when strictly smaller, so equal colours keep their
            // previous order.
            while (i < mid && j < hi)
                tmp[std::size_t(k++)] = CompareColors(*list[j], *list[i], order) < 0 ? list[j++] : list[i++];
            while (i < mid)
                tmp[std::size_t(k++)] = list[i++];
            while (j < hi)
                tmp[std::size_t(k++)] = list[j++];
        }
        // The next, wider pass reads its runs from list again.
        for (int i = 0; i < count; ++i)
            list[i] = tmp[std::size_t(i)];
    }
}

namespace {
// Returning a sign instead of a difference matters because 0.4 converted to int would be 0, a
// false tie.
int CompareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
} // namespace

// Has the form qsort expects for an array of pointers: each argument is the address of an element,
// which is itself a pointer to the entry.
int CompareBySpectralDistance(const void* a, const void* b)
{
    const auto* x = *static_cast<const COLORLISTENTRY* const*>(a);
    const auto* y = *static_cast<const COLORLISTENTRY* const*>(b);
    return CompareDoubles(x->dSpectralDistance, y->dSpectralDistance);
}

int CompareByColorDifference(const void* a, const void* b)
{
    const auto* x = *static_cast<const COLORLISTENTRY* const*>(a);
    const auto* y = *static_cast<const COLORLISTENTRY* const*>(b);
    return CompareDoubles(x->dColorDifference, y->dColorDifference);
}
