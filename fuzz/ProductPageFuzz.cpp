// The product page's template expansion over any page body, and the spectre
// block of an archive record over any bytes: no read past the input, a value
// never reaches the page unescaped, and a spectre is only made from a block
// that holds every value its header names.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/ColorRanking.h"
#include "tessora/core/Spectre.h"
#include "tessora/screens/ColorChoiceModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<choice::TemplateProduct> products = {
        {"Series <b>", "A \x01<script>", "C1\"'", "TSR", 1, 0},
        {"series <b>", "B & co", "C2", "NRD", 2, 1},
        {"", "", "", "", -1, 2},
    };
    for (int group : {-1, 1, 12}) {
        const std::string out = choice::BuildProductList(text, products, group, group == 12 ? "NRD" : "");
        if (text.find("<!--OVPROD INSERT-->") == std::string::npos)
            FUZZ_CHECK(out == text);
        // The products' own markup is written only escaped.
        if (text.find('\x01') == std::string::npos)
            FUZZ_CHECK(out.find("\x01<") == std::string::npos);
    }
    const std::vector<BYTE> block(data, data + size);
    SPECTRE* s = SpectreFromBlock(block);
    if (s) {
        FUZZ_CHECK(SpectreCount(s) > 0);
        FUZZ_CHECK(std::uint64_t(SpectreCount(s)) * 8 + 16 <= size);
        SPECTRE* ref = SpectreFromBlock(MakeSpectreBlock(400, 10, std::vector<double>(31, 50.0)));
        (void)SpectreDistance(ref, s);
        SpectreFree(&ref);
        SpectreFree(&s);
    }
    return 0;
}
