// The administration kit's inputs: its text table TESSADMIN.DAT, the
// machines file and the command line. Any input loads without a crash; a
// machines file the kit saved reads back and saves to the same bytes.
#include "fuzz/FuzzSupport.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/modMain.h"

#include "platform/profile.h"

namespace {

// What a run loaded (texts, machines, the files' parses) is freed by the
// run: kept until the next, it made libFuzzer run inputs again for leaks.
struct FreeKitState {
    ~FreeKitState()
    {
        modMain::ResetState();
        plat::ProfileFlushCache();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FreeKitState freed;
    const std::vector<std::string> parts = fuzz::Parts(data, size, 3);
    fuzz::ClearScratch();
    const std::string dir = fuzz::ScratchDir();
    fuzz::WriteFile(dir + "TESSADMIN.DAT", parts.size() > 0 ? parts[0] : std::string());
    fuzz::WriteFile(dir + "MACHINES.INI", parts.size() > 1 ? parts[1] : std::string());
    plat::ProfileFlushCache();
    modMain::ResetState();
    modMain::KitDir = dir;
    modMain::WorkDir = dir;
    modMain::LanguageId = 1033;
    if (LoadLanguageTexts())
        FUZZ_CHECK(!modMain::Texts.empty() && modMain::Texts.size() <= 100000);
    InitCodeTables();
    ParseCommandLine(parts.size() > 2 ? parts[2] : std::string());

    LoadMachines();
    const int count = CompactMachineArray();
    FUZZ_CHECK(count >= 0 && count <= kMaxMachines);
    std::vector<int> order;
    for (int i = 0; i < kMaxMachines; ++i)
        order.push_back(i);
    if (SaveMachinesFile(order, [] { return true; }) != MachinesSave::Written)
        return 0;
    const std::string first = fuzz::ReadFile(dir + "MACHINES.INI");
    LoadMachines();
    FUZZ_CHECK(CompactMachineArray() == count);
    FUZZ_CHECK(SaveMachinesFile(order, [] { return true; }) == MachinesSave::Written);
    FUZZ_CHECK(fuzz::ReadFile(dir + "MACHINES.INI") == first);
    return 0;
}
