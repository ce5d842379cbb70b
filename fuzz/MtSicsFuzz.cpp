// The MT-SICS reply readers: any reply gives a known code; a weight is
// finite whenever it is accepted or dynamic; the level versions are 0 for
// every level a rejected reply names. Input: replies at "==" lines.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/MtSics.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const std::string& reply : fuzz::Parts(data, size, 64)) {
        const int code = mtsics::ReplyCode(reply);
        FUZZ_CHECK(code == 0 || code == 1 || (code >= 4096 && code <= 4099) || (code >= 4352 && code <= 4354));
        const mtsics::Weight w = mtsics::ParseWeight(reply);
        if (w.code == mtsics::kOk || w.code == mtsics::kDynamic)
            FUZZ_CHECK(std::isfinite(w.grams));
        std::uint32_t v[4];
        if (!mtsics::ParseLevels(reply, v))
            FUZZ_CHECK(v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0);
    }
    return 0;
}
