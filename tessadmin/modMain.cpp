#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/paths.h"

#include <QString>

namespace modMain {

std::string KitDir, WorkDir;
uint32_t EditionFlags = 0;
int LanguageId = 1033;
std::vector<std::string> Texts;
std::vector<TessoraDispenser> Dispensers;
std::vector<TessoraSpectro> Spectros;
std::vector<CodeEntry> Languages, MatchPrograms, Protocols;
double CmsMonitor[8] = {};
double CmsGamma[3] = {1, 1, 1};
std::string DatabaseDir, ColorantGroupDir;
bool HasTrademarks = false;
std::vector<TrademarkEntry> Trademarks;
GroupEntry Groups[kMaxGroups];
TessoraMachine Machines[kMaxMachines];

const std::string& Text(int n)
{
    static const std::string empty;
    if (n < 1 || size_t(n) > Texts.size())
        return empty;
    return Texts[size_t(n - 1)];
}

QString QText(int n)
{
    return plat::ToQ(Text(n));
}

void ResetState()
{
    KitDir.clear();
    WorkDir.clear();
    EditionFlags = 0;
    LanguageId = 1033;
    Texts.clear();
    Dispensers.clear();
    Spectros.clear();
    Languages.clear();
    MatchPrograms.clear();
    Protocols.clear();
    DatabaseDir.clear();
    ColorantGroupDir.clear();
    HasTrademarks = false;
    Trademarks.clear();
    for (auto& g : Groups)
        g = GroupEntry();
    for (auto& m : Machines)
        m.SetEmpty();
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
