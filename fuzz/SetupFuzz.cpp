// The installer's inputs: its restart state file, and its description and
// list files as it reads them (kept-file patterns, directory sections).
// Input: the state bytes, "==", the description file, "==", the list file.
#include "fuzz/FuzzSupport.h"

#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 3);
    CSetupApp app;

    // A state that loads stores back to the same fields.
    CSetupConfig state;
    if (state.LoadState(parts[0])) {
        CSetupConfig again;
        FUZZ_CHECK(again.LoadState(state.StoreState()));
        FUZZ_CHECK(again.StoreState() == state.StoreState());
    }

    const std::string& dir = fuzz::ScratchDir();
    fuzz::WriteFile(dir + "setup.cfg", parts.size() > 1 ? parts[1] : std::string());
    fuzz::WriteFile(dir + "setup.lst", parts.size() > 2 ? parts[2] : std::string());
    fuzz::AgeFile(dir + "setup.cfg");
    fuzz::AgeFile(dir + "setup.lst");
    plat::ProfileFlushCache();

    // The section reader stays inside small buffers and ends its list.
    for (unsigned n : {1u, 2u, 16u}) {
        char buf[17];
        std::memset(buf, 0x7E, sizeof buf);
        ReadIniSectionLines("Files", buf, n, dir + "setup.cfg");
        FUZZ_CHECK(buf[n] == 0x7E);
        FUZZ_CHECK(std::memchr(buf, 0, n) != nullptr);
    }
    // A pattern taken as safe stays inside the installation.
    for (const std::string& line : IniSectionLines("Files", 16384, dir + "setup.cfg"))
        if (!IsUnsafeRelative(line))
            FUZZ_CHECK(plat::IsInsideFolder(JoinPath("/inst", plat::ToSlashes(line)), "/inst"));

    app.m_ProgramPath = dir + "setup";
    if (app.InitSetup()) {
        app.m_Config.m_InstallationFolder = app.m_Config.m_RootPath + app.m_Config.m_SetupDir;
        for (const std::string& target : app.ApplyingTargets())
            FUZZ_CHECK(!target.empty());
    }
    return 0;
}
