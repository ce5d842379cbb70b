// The MT-SICS reply readers: any reply gives a known code; a weight is
// finite whenever it is accepted or dynamic; the level versions are 0 for
// every level a rejected reply names. The text a tare's exchange receives,
// in the same pieces, is sorted into its reply (one of its own) and what is
// drained, losing and adding nothing. Input: replies at "==" lines.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/MtSics.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::serial::ReplySieve sieve(mtsics::ReplyJudge("T"));
    std::string received, sorted;
    for (const std::string& piece : fuzz::Parts(data, size, 64)) {
        received += piece;
        sieve.Add(piece);
        sorted += sieve.TakeDrained();
    }
    if (sieve.Done()) {
        const std::string& r = sieve.Reply();
        FUZZ_CHECK(r.size() >= 2 && r.compare(r.size() - 2, 2, "\r\n") == 0);
        FUZZ_CHECK(mtsics::IsReplyTo("T", std::string_view(r).substr(0, r.size() - 2)));
    }
    sorted += sieve.TakeRest();
    FUZZ_CHECK(sorted.size() + sieve.Reply().size() == received.size());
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
