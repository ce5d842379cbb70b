// What the matching links read from other programs: the calculator's
// ERROR.DAT, INFO.DAT (list and information), TOTPERM.DAT, ACTPERM.DAT and
// FORMULA.DAT, stored match data, the outside program's OLVARO.DAT and
// result line, BASES.DAT and a partner's EXPORT.TXT. Input: any of them;
// every reader gets the same bytes.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/ProductRec.h"
#include "tessora/measure/CalcFiles.h"
#include "tessora/measure/PartnerImport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    using namespace calcfiles;
    (void)ParseErrorDat(bytes);

    CProductRec product;
    product.m_strCode = "INTMATT";
    ApplyProductInfo(bytes, product);
    FUZZ_CHECK(product.CalcSizeCount <= 8 && product.CalcBaseCount <= 32 && product.CalcColorantCount <= 32);
    std::vector<CProductRec*> list{&product};
    FUZZ_CHECK(ApplyProductList(bytes, list) <= int(size));

    long total = 0, done = 0;
    bool haveDone = false, haveCurve = false;
    double curve[31];
    (void)ParseTotPerm(bytes, total);
    ParseActPerm(bytes, haveDone, done, haveCurve, curve);

    for (int mode : {1, 2}) {
        CMatchRequest request;
        CFormulaRec formula;
        std::strcpy(formula.m_Color.Dye[0], "YO");
        int rc = ApplyFormulaDat(bytes, mode, product, request, formula, "dE", "Met");
        FUZZ_CHECK(rc == 0 || (rc == -213 && mode == 2));
        FUZZ_CHECK(formula.m_Color.Size == COLORREC_SIZE);
    }
    MatchData match;
    int rc = ParseMatchData(bytes, product, match);
    FUZZ_CHECK(rc == 0 || rc == -17 || rc == -18);
    if (rc == 0) {
        FUZZ_CHECK(match.step > 0 && match.colorants.size() <= 32);
        FUZZ_CHECK(match.values.size() == size_t((match.last - match.first) / match.step + 1));
    }

    OlvaroAnswer answer;
    if (ParseOlvaroDat(bytes, answer))
        FUZZ_CHECK(int(answer.lines.size()) <= answer.count);
    (void)ExternalNote(bytes.substr(0, 1024), "dE", "Met");
    (void)BasesOfProduct(bytes, "INTMATT");

    for (const partner::Block& b : partner::ParseExport(bytes)) {
        for (const partner::ColorLine& c : b.colors)
            FUZZ_CHECK(c.fields.size() == 64 && !c.fields[0].empty());
        FUZZ_CHECK(b.code.find(' ') == std::string::npos);
    }
    return 0;
}
