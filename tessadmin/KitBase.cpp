/*
 * Holds the kit's folders, edition flags and texts, and resolves file names against those folders
 * at each call, so a changed folder takes effect at once.
 */
#include "tessadmin/KitBase.h"

#include "platform/codepage.h"
#include "platform/paths.h"

namespace modMain {

std::string KitDir, WorkDir;
uint32_t EditionFlags = 0;
int LanguageId = 1033;
std::vector<std::string> Texts;

const std::string& Text(int n)
{
    static const std::string empty;
    // Text numbers start at 1; the shared empty string keeps the returned reference valid for any
    // other number.
    if (n < 1 || size_t(n) > Texts.size())
        return empty;
    return Texts[size_t(n - 1)];
}

QString QText(int n)
{
    return plat::ToQ(Text(n));
}

std::string KitIni()
{
    return plat::FindPath(KitDir + "TessAdmin.ini");
}

std::string MainSettingsFile()
{
    return WorkFile((EditionFlags & EF_SORVIK) ? "TESSORA.INI" : "TESSORA.CFG");
}

std::string WorkFile(const std::string& upperName)
{
    return plat::FindPath(WorkDir + upperName);
}

} // namespace modMain
