// Colour sorting: every order sorts any codes and names into a permutation
// of the list, and the natural order of codes answers the same both ways
// round. Input: lines "code<TAB>name".
#include "fuzz/FuzzSupport.h"

#include "tessora/core/ColorArchive.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<COLORREC> recs;
    std::size_t start = 0;
    // Takes at most 64 lines. An empty line still makes a record, but a final newline adds none,
    // because start then equals the size.
    while (start < text.size() && recs.size() < 64) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(start, nl - start);
        // Without a tab this is npos, so substr takes the whole line as the code and the name
        // stays empty.
        const std::size_t tab = line.find('\t');
        COLORREC r;
        SetRecText(r.Code, line.substr(0, tab).c_str());
        SetRecText(r.Name, tab == std::string::npos ? "" : line.substr(tab + 1).c_str());
        recs.push_back(r);
        start = nl + 1;
    }
    for (int order = 0; order < 5; ++order) {
        std::vector<COLORREC*> list;
        for (COLORREC& r : recs)
            list.push_back(&r);
        SortColorList(list.data(), int(list.size()), order);
        // Sorted by address, the pointers must equal those taken in order from recs. A lost or
        // doubled entry would show up as a difference.
        std::vector<COLORREC*> sorted = list, original;
        for (COLORREC& r : recs)
            original.push_back(&r);
        std::sort(sorted.begin(), sorted.end());
        FUZZ_CHECK(sorted == original);
    }
    // Only signs are compared, so 5 one way and -1 the other is fine. For i == j the check demands
    // 0, the only value equal to its own negation.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (std::size_t i = 0; i < recs.size() && i < 16; ++i)
        for (std::size_t j = 0; j < recs.size() && j < 16; ++j)
            FUZZ_CHECK(sign(CompareColors(recs[i], recs[j], 2)) == -sign(CompareColors(recs[j], recs[i], 2)));
    return 0;
}
