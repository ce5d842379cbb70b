// The TintWise / Archimede formula file as the stand-in reads it, and its
// command files: any bytes are read or refused; a formula read is written
// back and reads to the same values. OUTPUT.DAT is read through the profile
// functions (target `profile`). Input: the file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/ArchimedeFiles.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)archimede::CommandLines(bytes);
    archimede::FormulaInput f;
    std::string why;
    if (!archimede::ParseFormula(bytes, f, why))
        return 0;
    FUZZ_CHECK(f.items.size() <= 5);
    for (const auto& [code, cc] : f.items)
        FUZZ_CHECK(!code.empty() && std::isfinite(cc) && cc >= 0);
    archimede::FormulaFile again = archimede::WriteFormula(f);
    if (again.refused.empty() && !again.bytes.empty()) {
        archimede::FormulaInput back;
        FUZZ_CHECK(archimede::ParseFormula(again.bytes, back, why));
        FUZZ_CHECK(back.color == f.color && back.base == f.base && back.items.size() == f.items.size());
    }
    return 0;
}
