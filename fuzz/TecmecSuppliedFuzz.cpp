// ColorTecmecDriver's supplied-formula file as the TECMEC driver reads it:
// any bytes give parallel lists of known codes and amounts; "OK" only with
// a "&TERM" line. Input: the file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/TecmecFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto canonical = [](const std::string& c) { return c == "TW" || c == "bk" ? std::string("K") : std::string(); };
    tecmec::Supplied s;
    tecmec::ReadSupplied(bytes, canonical, s);
    FUZZ_CHECK(s.codes.size() == s.amounts.size());
    for (const std::string& c : s.codes)
        FUZZ_CHECK(c == "K");
    FUZZ_CHECK(!s.ok || s.terminated);
    (void)tecmec::Lines(bytes);
    return 0;
}
