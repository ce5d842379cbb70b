// A custom formula file from another shop: whatever it holds, reading it
// never fills more than five colorant places or writes past a field, and a
// file that was read writes back and reads again the same way.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/FormulaRec.h"

#include "platform/profile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in = fuzz::ScratchDir() + "IN.TXT";
    const std::string out = fuzz::ScratchDir() + "OUT.TXT";
    fuzz::WriteFile(in, std::string(reinterpret_cast<const char*>(data), size));
    std::remove(out.c_str());
    plat::ProfileFlushCache();
    CFormulaRec f;
    if (!f.ReadCustomFile(in))
        return 0;
    const COLORREC& c = f.m_Color;
    FUZZ_CHECK(f.m_nVersion == 1 || f.m_nVersion == 2);
    FUZZ_CHECK(std::memchr(c.Code, 0, sizeof c.Code) && std::memchr(c.Name, 0, sizeof c.Name));
    FUZZ_CHECK(std::memchr(c.Base, 0, sizeof c.Base) && std::memchr(c.BaseUnit, 0, sizeof c.BaseUnit));
    for (const auto& dye : c.Dye)
        FUZZ_CHECK(std::memchr(dye, 0, sizeof dye));
    FUZZ_CHECK(f.m_dFraction != 0);
    FUZZ_CHECK(f.WriteCustomFile(out));
    plat::ProfileFlushCache();
    CFormulaRec g;
    FUZZ_CHECK(g.ReadCustomFile(out));
    FUZZ_CHECK(RecText(g.m_Color.Code) == RecText(c.Code));
    FUZZ_CHECK(g.m_Color.BaseQuantity == c.BaseQuantity);
    return 0;
}
