// The supplier's files that the data update reads: a colour table
// (TESSORA_FUZZ_TABLE), a formula file in any layout (TESSORA_FUZZ_FORMULA,
// the first byte choosing .TXT, .FRM or .DBF), a measurement line file
// (TESSORA_FUZZ_MEASURE), a price list (TESSORA_FUZZ_PRICES). Any file is read without a crash; an archive that
// is built reads back with the count its header gives.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/ArchiveBuild.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/Measure.h"
#include "tessora/core/PriceFile.h"
#include "tessora/core/TextUtils.h"

#include <cmath>

namespace {

[[maybe_unused]] void CheckArchive(const std::string& path)
{
    DWORD count = 0;
    ARCHIVE* ar = ArchiveOpen(path, &count);
    FUZZ_CHECK(ar != nullptr);
    COLORREC rec;
    DWORD n = 0;
    while (ArchiveReadNext(ar, &rec))
        ++n;
    ArchiveClose(ar);
    FUZZ_CHECK(n == count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ClearScratch();
    const std::string dir = fuzz::ScratchDir();
    std::string input(reinterpret_cast<const char*>(data), size);
#if defined(TESSORA_FUZZ_TABLE)
    fuzz::WriteFile(dir + "T.TXT", input);
    MonitorProfile monitor{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    if (BuildColorArchive(BUILD_ARCHIVE, dir + "T.BIN", dir + "T.TXT", nullptr, &monitor))
        CheckArchive(dir + "T.BIN");
#elif defined(TESSORA_FUZZ_FORMULA)
    static const char* const kNames[] = {"F.TXT", "F.FRM", "F.DBF"};
    const char* name = kNames[size ? data[0] % 3 : 0];
    fuzz::WriteFile(dir + name, size ? input.substr(1) : input);
    CProductRec product;
    product.m_strCode = "P";
    product.m_strFlags = size > 1 && (data[1] & 1) ? "W" : "";
    product.m_dFraction = 0; // a blank FRAZIONE
    product.m_strColorantPos = "A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;";
    const char* dyes[] = {"A", "B", nullptr};
    if (ImportFormulaFile(BUILD_ARCHIVE, dir + "P.BIN", dir + name, nullptr, nullptr, &product, dyes))
        CheckArchive(dir + "P.BIN");
#elif defined(TESSORA_FUZZ_MEASURE)
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        CMeasure m;
        // A row is refused with a reason that names its values, never more
        // than a few of their characters.
        FUZZ_CHECK(CMeasure::SpectreTextFault(line).size() < 200);
        FUZZ_CHECK(CMeasure::LabTextFault(line).size() < 200);
        if (m.ParseText(line, TRUE)) {
            FUZZ_CHECK(m.Desc.size() <= line.size());
            // The colour a measurement is ranked by is a number.
            FUZZ_CHECK(std::isfinite(m.LabL) && std::isfinite(m.Laba) && std::isfinite(m.Labb));
            if (m.HasSpectre()) {
                FUZZ_CHECK(m.m_nLast > m.m_nFirst);
                FUZZ_CHECK(m.m_Values.size() == size_t((m.m_nLast - m.m_nFirst) / m.m_nStep + 1));
                // What the import keeps of a curve fits the columns.
                if (m.ClipToColumns())
                    FUZZ_CHECK(CMeasure::FitsColumns(m.m_nFirst, m.m_nLast, m.m_nStep) &&
                               m.m_Values.size() == size_t((m.m_nLast - m.m_nFirst) / m.m_nStep + 1));
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
#elif defined(TESSORA_FUZZ_PRICES)
    // A line taken is one whose every field reads as what it stands for.
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool priced = false;
        bool asked = false;
        const std::string fault = PriceLineFault(
            line,
            [&asked](const std::vector<std::string>& fld, int) {
                asked = true;
                return !fld[0].empty() && fld[0][0] != 'X'; // some known, some not
            },
            priced);
        FUZZ_CHECK(fault.size() < 300);
        if (fault.empty()) {
            FUZZ_CHECK(asked);
            std::vector<std::string> fld;
            const int n = SplitFields(line, fld, 16, '\t', false);
            FUZZ_CHECK(n >= 4 && n <= 16);
            for (int i = 4; i < n; ++i)
                FUZZ_CHECK(std::isfinite(ParseDecimal(fld[size_t(i)])));
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
#endif
    return 0;
}
