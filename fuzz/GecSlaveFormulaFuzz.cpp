// GECSLAVE's FORMULA.GEC as the stand-in reads it: any bytes are read or
// refused; a file read is written back byte for byte when its values fit.
// Input: the file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/GecSlaveFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gecslave::FormulaInput f;
    std::string why;
    if (!gecslave::ParseFormula(bytes, f, why))
        return 0;
    for (const auto& g : f.groups)
        FUZZ_CHECK(!g.code.empty() && g.code.size() <= 6 && g.amount >= 0);
    gecslave::FormulaFile again = gecslave::WriteFormula(f);
    if (again.refused.empty()) {
        gecslave::FormulaInput back;
        FUZZ_CHECK(gecslave::ParseFormula(again.bytes, back, why));
        FUZZ_CHECK(back.color == f.color && back.base == f.base && back.baseQuantity == f.baseQuantity);
        FUZZ_CHECK(back.groups.size() == f.groups.size());
    }
    return 0;
}
