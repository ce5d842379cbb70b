/*
 * Reads and writes settings by typed descriptor: a key goes in, its file and section are worked
 * out, and the profile functions do the file access. PathOf chooses the file and Section fills in
 * a machine number, so a key is written where it is read. A CSettings object holds paths, the work
 * folder and the kit flag but no values, so these must be set before the reads that depend on
 * them.
 */
#include "tessora/core/Settings.h"

#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace settings {

namespace {

std::string DefText(int v)
{
    return std::to_string(v);
}
std::string DefText(unsigned v)
{
    char buf[16];
    // The longest 32-bit result, 0xFFFFFFFF, takes 10 characters and the terminator, so 16 bytes
    // are enough; 0x410 becomes "0x410".
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}
std::string DefText(double v)
{
    return FormatDoubleC("%g", v);
}
std::string DefText(const char* v)
{
    // A null default, as MarchiDescr has, is listed as empty text, because a std::string must not
    // be built from null.
    return v ? v : "";
}

// Expands the same macro that declares the descriptors, so the listing cannot drift from them; the
// type of each default picks its DefText overload.
const KeyInfo g_keys[] = {
#define TESSORA_SETTING_ROW(kind, id, file, section, name, dflt)                                                       \
    {File::file, section, name, Type::kind, DefText(key::id.def)},
    TESSORA_SETTING_KEYS(TESSORA_SETTING_ROW)
#undef TESSORA_SETTING_ROW
};

} // namespace

const KeyInfo* AllKeys(int* count)
{
    if (count)
        *count = int(sizeof g_keys / sizeof g_keys[0]);
    return g_keys;
}

std::string ProgramIniPath()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TESSORA_PROGRAM_INI"); env && *env)
        return env;
    return plat::ProgramDir() + "TESSORA.INI";
}

std::string ReadWorkDir()
{
    const auto& k = key::DirectoriesWork;
    // The profile reader trims blanks; "/" alone is a folder, so test for empty.
    std::string work = GetProfileString(k.section, k.name, "", ProgramIniPath());
    if (work.empty())
        return plat::ProgramDir();
    // Used as written: a value without the final separator gets none.
    return plat::MapWindowsPath(work);
}

bool IsSorvikInstallation(const std::string& work)
{
    if (work.empty())
        return false;
    // The separator is added here because ReadWorkDir may return a folder without one.
    const std::string kit = plat::FindPath(plat::WithTrailingSlash(work) + "TessAdmin/TessAdmin.ini");
    return plat::EqualsNoCase(GetProfileString("User", "Info", "", kit), "SORVIK");
}

namespace {

// The TESSORA.CFG keys the kit keeps in TESSORA.INI in the SORVIK edition.
bool IsKitProfileKey(const char* section, const char* name)
{
    static const std::pair<const char*, const char*> keys[] = {
        {"Options", "UnitW"},    {"Options", "UnitN"},         {"Options", "UnitD"},       {"Options", "DefCan"},
        {"Options", "DefCanUM"}, {"Options", "ColorMatching"}, {"Directories", "Database"}};
    if (!section || !name)
        return false;
    for (const auto& [s, n] : keys)
        if (plat::EqualsNoCase(section, s) && plat::EqualsNoCase(name, n))
            return true;
    return false;
}

} // namespace

const std::string& CSettings::ProfileFor(const char* section, const char* name) const
{
    // A null section or name matches no kit key and so stays with TESSORA.CFG.
    return FilePath(m_kitKeysInIni && IsKitProfileKey(section, name) ? File::Ini : File::Profile);
}

template <class K> const std::string& CSettings::PathOf(const K& k) const
{
    // Only keys declared for TESSORA.CFG can be redirected; the others go straight to their
    // declared file.
    return k.file == File::Profile ? ProfileFor(k.section, k.name) : FilePath(k.file);
}

std::string CSettings::Section(const char* section, int index) const
{
    std::string s = section;
    auto pos = s.find("%d");
    // "Machine %d" with index 3 gives "Machine 3", and the default index -1 gives "Machine 0". A
    // section without "%d" ignores the index.
    if (pos != std::string::npos)
        s.replace(pos, 2, std::to_string(index < 0 ? 0 : index));
    return s;
}

int CSettings::Get(const IntKey& k, int index) const
{
    return GetProfileInt(Section(k.section, index).c_str(), k.name, k.def, PathOf(k));
}

int CSettings::GetOr(const IntKey& k, int def) const
{
    // The descriptor's own default is passed over for the caller's, and the section is used
    // unexpanded, so this suits fixed sections only.
    return GetProfileInt(k.section, k.name, def, PathOf(k));
}

bool CSettings::Has(const IntKey& k, int index) const
{
    bool found = false;
    // The value is discarded: Get cannot tell a missing key from one stored with its default, but
    // the flag can.
    plat::ProfileGet(Section(k.section, index), k.name, "", PathOf(k), &found);
    return found;
}

unsigned CSettings::Get(const HexKey& k) const
{
    return GetProfileHex(k.section, k.name, k.def, PathOf(k));
}

double CSettings::Get(const DoubleKey& k, int index) const
{
    return GetProfileDouble(Section(k.section, index).c_str(), k.name, k.def, PathOf(k));
}

std::string CSettings::Get(const StringKey& k, int index) const
{
    return GetProfileString(Section(k.section, index).c_str(), k.name, k.def, PathOf(k));
}

std::string CSettings::GetNamed(const StringKey& k, const std::string& name) const
{
    // A key without a default of its own defaults to its name (trademarks).
    return GetProfileString(k.section, name.c_str(), k.def ? k.def : name.c_str(), PathOf(k));
}

std::string CSettings::Get(const FolderKey& k) const
{
    // Read with an empty default so that a missing key and an empty one both take the fallback.
    // That join adds no separator: "/w/" and "DATABASE/" give "/w/DATABASE/".
    std::string v = GetProfileString(k.section, k.name, "", PathOf(k));
    // An empty value would make the folder the root: the default applies.
    std::string dir = v.empty() ? m_work + k.def : plat::MapWindowsPath(v);
    return plat::WithTrailingSlash(dir);
}

bool CSettings::Set(const IntKey& k, int value, int index) const
{
    return WriteProfileInt(Section(k.section, index).c_str(), k.name, value, PathOf(k));
}

bool CSettings::Set(const HexKey& k, unsigned value) const
{
    return WriteProfileHex(k.section, k.name, value, PathOf(k));
}

bool CSettings::Set(const DoubleKey& k, double value, int index) const
{
    return WriteProfileDouble(Section(k.section, index).c_str(), k.name, value, PathOf(k));
}

bool CSettings::Set(const StringKey& k, const std::string& value, int index) const
{
    return WriteProfileString(Section(k.section, index).c_str(), k.name, value.c_str(), PathOf(k));
}

bool CSettings::Remove(const StringKey& k, int index) const
{
    // Null asks for the key itself to be deleted, where "" would store an empty value; later reads
    // then give the default.
    return WriteProfileString(Section(k.section, index).c_str(), k.name, nullptr, PathOf(k));
}

Layout CSettings::ReadLayout() const
{
    // Positions and sizes are clamped as they are read: a damaged TESSORA.CFG
    // must not overflow the sums below nor put a pane a billion pixels away.
    static constexpr int kLimit = 100000;
    const auto get = [this](const IntKey& k) { return std::clamp(Get(k), -kLimit, kLimit); };
    // The computed default is clamped too: menuY and menuH both at 100000 add up to 200000, which
    // comes back as 100000.
    const auto getOr = [this](const IntKey& k, int def) { return std::clamp(GetOr(k, def), -kLimit, kLimit); };
    Layout l{};
    l.flashEnabled = Get(key::LayoutFlashEnabled);
    l.webEnabled = Get(key::LayoutWebEnabled);
    l.childX = get(key::LayoutChildX);
    l.childY = get(key::LayoutChildY);
    l.menuX = get(key::LayoutMenuX);
    l.menuY = get(key::LayoutMenuY);
    l.menuW = get(key::LayoutMenuW);
    l.menuH = get(key::LayoutMenuH);
    l.toolbarX = get(key::LayoutToolbarX);
    // Must follow menuY and menuH. With nothing stored it is 30 + 240 = 270, not the 0 in the
    // table.
    l.toolbarY = getOr(key::LayoutToolbarY, l.menuY + l.menuH);
    l.toolbarW = get(key::LayoutToolbarW);
    l.toolbarH = get(key::LayoutToolbarH);
    l.statusbarX = getOr(key::LayoutStatusbarX, l.childX);
    // Needs childY already read; its default of 30 puts the status bar at 510.
    l.statusbarY = getOr(key::LayoutStatusbarY, l.childY + 480);
    l.statusbarW = get(key::LayoutStatusbarW);
    l.statusbarH = get(key::LayoutStatusbarH);
    return l;
}

} // namespace settings
