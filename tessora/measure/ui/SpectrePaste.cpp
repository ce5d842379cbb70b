/*
 * Turns a pasted text into field texts, and a field text into a value. PasteFields gets its
 * numbers from ParseNumbers, which reads each piece through FieldValue, and lays them out by their
 * count alone. Nothing is kept between calls.
 */
#include "tessora/measure/ui/SpectrePaste.h"

#include "tessora/core/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace manualspectre {

namespace {
constexpr const char* kSeparators = ";: \t\r\n-";
constexpr const char* kNumberChars = "+-0123456789.,";
// A piece longer than this is no number anyone typed: it reads as 0
// without being copied whole.
constexpr size_t kLongestNumber = 64;

std::string Format(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
} // namespace

std::vector<double> ParseNumbers(std::string_view text)
{
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size() && out.size() < size_t(kFields)) {
        // strchr also finds the terminating zero of the separator list, so without the second test
        // a zero byte in the text would cut a piece.
        if (std::strchr(kSeparators, text[i]) && text[i] != '\0') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !(std::strchr(kSeparators, text[end]) && text[end] != '\0'))
            ++end;
        const std::string_view piece = text.substr(i, end - i);
        i = end;
        if (piece.find_first_of(kNumberChars) == std::string_view::npos)
            continue;
        out.push_back(piece.size() > kLongestNumber ? 0.0 : FieldValue(std::string(piece)));
    }
    return out;
}

PasteResult PasteFields(std::string_view text, int givenStep)
{
    PasteResult r;
    const std::vector<double> v = ParseNumbers(text);
    if (v.size() == 16 && (givenStep == 0 || givenStep == 20)) {
        r.step = 20;
        // Number k goes to every second field: the last, k = 15, lands in field 30, which is 700
        // nm.
        for (size_t k = 0; k < 16; ++k)
            r.fields[2 * k] = Format(v[k]);
    } else if (v.size() == 31 && (givenStep == 0 || givenStep == 10)) {
        r.step = 10;
        for (size_t k = 0; k < 31; ++k)
            r.fields[k] = Format(v[k]);
    }
    return r;
}

double FieldValue(const std::string& text)
{
    const double v = StrToDouble(text);
    // Infinity and NaN become 0 here, so neither can get into a curve.
    return std::isfinite(v) ? v : 0.0;
}

} // namespace manualspectre
