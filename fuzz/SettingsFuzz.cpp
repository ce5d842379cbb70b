// The settings tables: every key of the table read from any TESSORA.CFG,
// TESSORA.INI (work folder and program folder), MACHINES.INI, WINTINT.INI,
// COLGROUP.INI and MARCHI.INI; folders always end in "/", the layout stays
// in its range. Input: the files in that order, separated by "==" lines.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/Settings.h"

#include "platform/profile.h"

#include <cstring>

namespace {

using namespace settings;

// The indexes a key is read at: a section without "%d" reads the same
// whatever the index, so once is enough.
int LastIndex(const char* section)
{
    return std::strstr(section, "%d") ? 2 : -1;
}

void Read(const CSettings& s, const IntKey& k)
{
    for (int i = -1; i <= LastIndex(k.section); ++i) {
        s.Get(k, i);
        s.Has(k, i);
    }
    s.GetOr(k, 7);
}
void Read(const CSettings& s, const HexKey& k)
{
    s.Get(k);
}
void Read(const CSettings& s, const DoubleKey& k)
{
    for (int i = -1; i <= LastIndex(k.section); ++i)
        s.Get(k, i);
}
void Read(const CSettings& s, const StringKey& k)
{
    if (!k.name) {
        s.GetNamed(k, "1");
        s.GetNamed(k, "TSR");
        return;
    }
    for (int i = -1; i <= LastIndex(k.section); ++i)
        s.Get(k, i);
}
void Read(const CSettings& s, const FolderKey& k)
{
    const std::string dir = s.Get(k);
    FUZZ_CHECK(!dir.empty() && dir.back() == '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kNames[] = {"TESSORA.CFG", "TESSORA.INI",  "prog/TESSORA.INI", "MACHINES.INI",
                                         "WINTINT.INI", "COLGROUP.INI", "MARCHI.INI"};
    static const File kFiles[] = {File::Profile, File::Ini,      File::ProgramIni, File::Machines,
                                  File::Wintint, File::ColGroup, File::Marchi};
    const std::vector<std::string> parts = fuzz::Parts(data, size, 7);
    fuzz::ClearScratch();
    const std::string dir = fuzz::ScratchDir();
    CSettings s;
    s.SetWorkDir(dir);
    for (std::size_t i = 0; i < 7; ++i) {
        s.SetFile(kFiles[i], dir + kNames[i]);
        if (i < parts.size())
            fuzz::WriteFile(dir + kNames[i], parts[i]);
        // Files older than the profile cache's racy window are parsed once,
        // not at every read.
        fuzz::AgeFile(dir + kNames[i]);
    }
    plat::ProfileFlushCache();
    // Each file is found and parsed once; the thousand key reads below then
    // run on the parse in memory, not on a folder listing each.
    plat::ProfileSnapshot snapshot;
    ::setenv("TESSORA_PROGRAM_INI", (dir + "prog/TESSORA.INI").c_str(), 1);
    ReadWorkDir();

#define TESSORA_FUZZ_READ(kind, id, file, section, name, dflt) Read(s, key::id);
    TESSORA_SETTING_KEYS(TESSORA_FUZZ_READ)
#undef TESSORA_FUZZ_READ

    const Layout l = s.ReadLayout();
    for (int v : {l.childX, l.childY, l.menuX, l.menuY, l.menuW, l.menuH, l.toolbarX, l.toolbarY, l.toolbarW,
                  l.toolbarH, l.statusbarX, l.statusbarY, l.statusbarW, l.statusbarH})
        FUZZ_CHECK(v >= -100000 && v <= 100000);
    // Nothing cached outlives the run: libFuzzer runs an input again to look
    // for leaks whenever a run ends holding more blocks than it began with.
    plat::ProfileFlushCache();
    return 0;
}
