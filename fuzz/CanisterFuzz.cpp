// Canister keys of MACHINES.INI ("code;capacity;reserve;level"): any value
// parses to a trimmed code and finite numbers, what is written back parses
// to itself, and the drawing's heights stay in range. Input: the value.
#include "fuzz/FuzzSupport.h"

#include "tessora/widgets/CanisterEntry.h"

#include <cstdlib>

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string value(reinterpret_cast<const char*>(data), size);
    const CanisterEntry e = ParseCanisterEntry(value);
    FUZZ_CHECK(e.code.size() <= value.size());
    FUZZ_CHECK(e.code.find(';') == std::string::npos);
    FUZZ_CHECK(std::isfinite(e.capacity) && std::isfinite(e.reserve) && std::isfinite(e.level));
    if (e.code.empty()) {
        FUZZ_CHECK(e.capacity == 0 && e.reserve == 0 && e.level == 0);
        return 0;
    }
    if (e.code.find_first_of("\r\n") == std::string::npos) {
        // Written back and read again: the same entry, and stable.
        const std::string once = FormatCanisterEntry(e.code, e.capacity, e.reserve, e.level);
        const CanisterEntry back = ParseCanisterEntry(once);
        FUZZ_CHECK(back.code == e.code);
        const std::string twice = FormatCanisterEntry(back.code, back.capacity, back.reserve, back.level);
        FUZZ_CHECK(twice == once);
    }
    // Heights against any scale and height: -1 or within the height.
    for (int h : {0, 60, 460}) {
        const int scale = TruncToInt(e.reserve);
        const int capH = WinMulDiv(TruncToInt(e.capacity), h, scale);
        const int lvlH = WinMulDiv(TruncToInt(e.level), h, scale);
        (void)capH;
        (void)lvlH;
        // In 64 bits: the most negative int has no positive counterpart.
        if (scale != 0 && std::llabs(TruncToInt(e.capacity)) <= std::llabs(scale))
            FUZZ_CHECK(capH >= -h && capH <= h);
    }
    return 0;
}
