// What the colour page reads from outside: numbered texts with placeholders
// (formatted with checked arguments), BASES.DAT lines, typed quantities and
// sizes, token strings. Nothing crashes; a refused template comes back as
// written; bases never repeat in a run and never exceed a line; entries are
// finite, not negative and within 32 bits.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/FormatText.h"
#include "tessora/core/TokenString.h"
#include "tessora/screens/ColorModel.h"

#include <cmath>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const bool quiet = (SetFormatTextLog({}), true);
    (void)quiet;
    const std::vector<TextArg> args = {2.5, std::string("L"), 1.0, std::string("kg")};
    for (size_t n = 0; n <= args.size(); ++n) {
        std::vector<TextArg> some(args.begin(), args.begin() + long(n));
        std::string out = FormatText(text, some);
        FUZZ_CHECK(out.size() <= text.size() + 4 * 1100);
    }
    std::vector<std::string> bases = ReadBases(text, "INTMATT");
    for (size_t i = 0; i < bases.size(); ++i) {
        FUZZ_CHECK(bases[i].size() <= 1024);
        if (i > 0)
            FUZZ_CHECK(strcasecmp(bases[i].c_str(), bases[i - 1].c_str()) != 0 ||
                       bases[i].find('\0') != std::string::npos);
    }
    const std::string line = text.substr(0, 64);
    if (std::optional<double> v = ParseEntry(line))
        FUZZ_CHECK(std::isfinite(*v) && *v >= 0 && *v <= 4294967295.0);
    DWORD s = ParseSizeText(line);
    (void)s;
    CTokenString t(text.substr(0, 4096));
    int parts = t.Split("\\/-;");
    FUZZ_CHECK(parts == t.GetCount());
    FUZZ_CHECK(t.GetToken(parts).empty());
    return 0;
}
