// Quantity text with machine units: any quantity with any unit, fraction
// (raw doubles: inf, nan, 1e10 included), flags and Y cuts gives a short
// text, and the unit splits stay in range. Input: bytes read in order.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/FormulaRec.h"

#include <algorithm>
#include <cstring>

namespace {
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    template <class T> T Get()
    {
        T v{};
        const std::size_t k = std::min(sizeof v, n);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    const DWORD q = in.Get<DWORD>();
    const std::uint8_t flags = in.Get<std::uint8_t>();
    MachineUnits m;
    m.flagD = flags & 1;
    m.flagY = flags & 2;
    m.flagYI = flags & 4;
    m.weight = flags & 8;
    m.unit = in.Get<double>();
    m.fraction = in.Get<double>();
    m.cutL = in.Get<std::int32_t>();
    m.cutH = in.Get<std::int32_t>();
    m.special = in.Get<std::int8_t>();

    CFormulaRec f;
    f.m_dUnit = m.unit;
    f.m_dFraction = m.fraction;
    f.m_bWeight = m.weight;
    const std::string text = f.FormatQuantity(q, flags & 16, (flags & 32) ? nullptr : &m);
    FUZZ_CHECK(!text.empty() && text.size() < 128);

    int whole, pairs, odd;
    if (SplitUnits(q, m.fraction, &whole, &pairs, &odd))
        FUZZ_CHECK(whole >= 0 && pairs >= 0 && odd >= 0);
    int parts[5];
    const int d = int(flags >> 6) * 192;
    if (SplitBinaryFraction(q, d, d == 384 ? 5 : 4, parts))
        FUZZ_CHECK(parts[0] >= 0);
    return 0;
}
