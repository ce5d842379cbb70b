// Update packages: any bytes as a ZIP archive give a list of names or a
// refusal, and a refused name never reaches unzip; any bytes as an LZ file
// expand or are refused, never leaving a half-written file.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/ZipNames.h"

#include "platform/lzexpand.h"

#include <filesystem>

namespace {
// A name climbs out only through a part that is exactly "..": "a../b" is a
// folder named "a..", which is fine.
bool HasParentPart(const std::string& name)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ClearScratch();
    const std::string dir = fuzz::ScratchDir();
    std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(dir + "TESSORA.ZIP", input);
    std::vector<ZipEntryName> names;
    std::string why;
    if (ReadZipEntryNames(dir + "TESSORA.ZIP", names, why)) {
        for (const auto& n : names)
            if (IsSafeZipEntry(n)) {
                FUZZ_CHECK(!n.name.empty() && n.name[0] != '/');
                FUZZ_CHECK(!n.symlink && !n.special);
                FUZZ_CHECK(!HasParentPart(n.name));
            }
    } else
        FUZZ_CHECK(!why.empty());
    fuzz::WriteFile(dir + "A.EX_", input);
    bool ok = plat::LzExpandFile(dir + "A.EX_", dir + "A.EXE");
    FUZZ_CHECK(ok == std::filesystem::exists(dir + "A.EXE"));
    FUZZ_CHECK(!std::filesystem::exists(dir + "A.EXE.lzx"));
    plat::LzExpandedName(dir + "A.EX_");
    return 0;
}
