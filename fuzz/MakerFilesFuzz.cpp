// The files of the maker-library and DDE drivers: an error table
// (COROB.DAT, FLUID.DAT), Speedy3's SERBATOI.CSM and STATUS.TXT take any
// bytes; a level update keeps the number of lines and every line it does
// not match. Input: the file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/MakerFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace makerfiles;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int code : {0, 12, 3000, -1})
        FUZZ_CHECK(ErrorDescription(bytes, code).size() <= 255);

    std::vector<std::string> lines = speedy3::TankLines(bytes);
    for (const std::string& l : lines) {
        FUZZ_CHECK(l.size() <= 31);
        speedy3::Tank t;
        if (speedy3::ParseTank(l, t))
            FUZZ_CHECK(t.code.size() <= 5);
    }
    speedy3::Tank first;
    if (!lines.empty() && speedy3::ParseTank(lines[0], first) && !first.code.empty()) {
        std::string next = speedy3::WithTankLevel(bytes, first.code, 1234);
        FUZZ_CHECK(speedy3::TankLines(next).size() == lines.size());
        int level = -1;
        FUZZ_CHECK(speedy3::FindTankLevel(next, first.code, level) && level == 1234);
    }
    (void)speedy3::StatusFlag(bytes, 2);
    return 0;
}
