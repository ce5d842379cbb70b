/*
 * Reads the application's settings and folders afresh at each call and keeps nothing itself.
 * Without an application the settings readers answer with an empty string or false, so callers
 * must expect both. LibraryPath builds on them: a library named in the settings decides alone, and
 * the work folder and the given paths are tried only when none is named.
 */
#include "tessora/machines/MakerLink.h"

#include "tessora/machines/MachineText.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace makerlink {

std::string IniFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

bool Debug()
{
    CTessoraApp* app = TheApp();
    return app && app->Settings().Get(settings::key::OptionsDebug) != 0;
}

std::string WorkFolder()
{
    CTessoraApp* app = TheApp();
    if (!app || app->m_strWorkDir.empty())
        return {};
    // With an error code passed in, a file system error is not thrown as an exception.
    std::error_code ec;
    std::string dir = std::filesystem::absolute(plat::ToSlashes(app->m_strWorkDir), ec).string();
    return plat::WithTrailingSlash(dir);
}

std::string LanguageFile(const char* name)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return {};
    // No separator is put between language and name, so one of the two has to bring it.
    std::ifstream in(plat::FindPath(app->m_strDatabaseDir + app->m_strLanguage + name), std::ios::binary);
    if (!in)
        return {};
    std::string text(1 << 20, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer ends the read early, and gcount then gives the true length.
    // Beyond 1048576 bytes the rest is left out.
    text.resize(size_t(in.gcount()));
    return text;
}

bool ConfirmDispense(const COLORREC* rec, MachineOwner owner)
{
    // The quantity is divided by 1000 for display: 2500 shows as 2.5. The record is read without a
    // test, so it must not be null.
    std::string ask = MachineTextFilled(208, {FormatDoubleC("%g", rec->BaseQuantity / 1000.0), RecText(rec->BaseUnit)});
    return plat::MessageBox(ask, "Tessora", MB_OKCANCEL | MB_ICONINFORMATION, owner.PromptParent()) == IDOK;
}

std::string LibraryPath(const char* section, const char* fileName, const std::vector<std::string>& windowsPaths,
                        std::string* problem)
{
    if (problem)
        problem->clear();
    std::string set = plat::ProfileGet(section, "Library", "", IniFile());
    if (!set.empty()) {
        // A drive path ("C:\\WUSER\\WDSP32.DLL") maps to an absolute one.
        set = plat::MapWindowsPath(set);
        // Never a search path: a bare or relative name is refused.
        if (set[0] != '/') {
            if (problem)
                *problem = std::string("[") + section + "] Library must be an absolute path: " + set;
            return {};
        }
        // A configured library that does not exist ends the search with its path as the problem.
        // Going on to the other places would load a different library than the one set.
        if (!plat::PathExists(set)) {
            if (problem)
                *problem = set;
            return {};
        }
        return plat::FindPath(set);
    }
    std::vector<std::string> candidates;
    if (std::string work = WorkFolder(); !work.empty())
        candidates.push_back(work + fileName);
    for (const std::string& w : windowsPaths)
        candidates.push_back(plat::MapWindowsPath(w));
    // The first existing absolute path wins, so the work folder goes before the given paths.
    for (const std::string& c : candidates)
        if (!c.empty() && c[0] == '/' && plat::PathExists(c))
            return plat::FindPath(c);
    // The problem text is still empty here, which lets a caller tell "none set, none found" from a
    // wrong setting.
    return {};
}

} // namespace makerlink
