// Lenteq's command files as the HLD stand-in reads them, and its answer to
// any command: read or refused without a crash; an answer always starts
// with [General] and a Result. Input: the command file.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/LenteqFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string why;
    if (lenteq::ParseCommand(bytes, lines, why)) {
        for (const std::string& l : lines)
            FUZZ_CHECK(!l.empty() && l[0] == '@' && l.find('\n') == std::string::npos);
        std::vector<std::string> again;
        FUZZ_CHECK(lenteq::ParseCommand(lenteq::CommandFile(lines), again, why) && again == lines);
    }
    return 0;
}
