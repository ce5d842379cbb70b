// The text tables (TESSORA.DAT, MESSAGES.DAT): any file loads, every number
// given reads back, numbers outside give the empty text.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/TextTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = fuzz::ScratchDir() + "TESSORA.DAT";
    fuzz::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
    CTextTable t;
    FUZZ_CHECK(t.Load(file));
    const int n = t.GetSize();
    FUZZ_CHECK(n >= 0);
    FUZZ_CHECK(t.IsEmpty() == (n == 0));
    for (int i : {-1, 0, -2147483647 - 1})
        FUZZ_CHECK(t.GetText(i).empty());
    // The size is the highest number plus one, held at the largest int.
    if (n < 2147483647)
        FUZZ_CHECK(t.GetText(n).empty());
    std::size_t total = 0;
    for (int i = 1; i < n && i < 100000; ++i)
        total += t.GetText(i).size();
    FUZZ_CHECK(total <= size);
    return 0;
}
