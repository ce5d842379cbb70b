// The EDEL files: EDEL.TMP as the driver reads it and NUANCE.TXT as the
// stand-in reads it take any bytes; a NUANCE.TXT the driver writes reads
// back line for line. Input: the file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/EdelFiles.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    edel::TmpReply r = edel::ParseTmp(bytes);
    FUZZ_CHECK(r.lines.size() <= 16);
    FUZZ_CHECK(!r.hasDistance || std::isfinite(r.distance));
    for (size_t i = 0; i <= r.lines.size() + 1; ++i)
        (void)r.ErrorAt(i);

    std::vector<std::pair<std::string, long>> lines;
    if (edel::ParseNuance(bytes, lines)) {
        FUZZ_CHECK(lines.size() <= 4);
        for (auto& [code, q] : lines)
            FUZZ_CHECK(code.size() <= 4 && q >= 0 && q <= 999999);
        edel::Nuance again = edel::WriteNuance(lines);
        std::vector<std::pair<std::string, long>> back;
        if (again.refused.empty()) {
            FUZZ_CHECK(edel::ParseNuance(again.bytes, back));
            FUZZ_CHECK(back == lines);
        }
    }
    return 0;
}
