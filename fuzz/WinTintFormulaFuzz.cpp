// WinTint's FORMULA.DAT: the stand-in's reader takes any bytes without a
// crash, and whatever the driver writes for any colour record is either
// refused (naming a code) or read back with the same colorant items.
// Input: the file; its first 384 bytes (when there are) also make a record.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/WinTintFiles.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TextUtils.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    wintint::ParsedFormula p;
    std::string why;
    if (wintint::ParseFormula(bytes, p, why)) {
        for (const auto& [code, q] : p.items) {
            FUZZ_CHECK(code.find('"') == std::string::npos);
            FUZZ_CHECK(std::isfinite(q) && q >= 0);
        }
        FUZZ_CHECK(p.fraction != 0);
    }

    // A whole record and the two 20-byte product texts after it.
    if (size < COLORREC_SIZE + 40)
        return 0;
    COLORREC rec;
    ColorRecFromBytes(reinterpret_cast<const BYTE*>(data), rec);
    wintint::FormulaInput in;
    in.rec = &rec;
    in.withProduct = data[0] & 1;
    in.productGroup = bytes.substr(384, 20);
    in.productDescr = bytes.substr(404, 20);
    in.unit = 1 + data[1];
    in.fraction = 1 + data[2];
    in.baseText = "Base";
    wintint::FormulaFile f = wintint::WriteFormula(in);
    if (!f.refused.empty())
        return 0;
    FUZZ_CHECK(wintint::ParseFormula(f.bytes, p, why));
    FUZZ_CHECK(int(p.items.size()) == f.colorants);
    int k = 0;
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec.Dye[i]));
        if (code.empty() || rec.Quantity[i] == 0)
            continue;
        FUZZ_CHECK(p.items[size_t(k)].first == code);
        ++k;
    }
    return 0;
}
