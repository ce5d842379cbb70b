/*
 * Holds the lists and tables that the kit's forms share, clears them through ResetState, and ends
 * the program. The wizard pages read Dispensers, Groups and Protocols from here directly.
 */
#include "tessadmin/modMain.h"

#include "tessadmin/KitHelpers.h"

#include <cstdio>
#include <unistd.h>

namespace modMain {

std::vector<TessoraDispenser> Dispensers;
std::vector<CodeEntry> Languages, MatchPrograms, Protocols;
double CmsMonitor[8] = {};
double CmsGamma[3] = {1, 1, 1};
std::string DatabaseDir, ColorantGroupDir;
bool HasTrademarks = false;
std::vector<TrademarkEntry> Trademarks;
GroupEntry Groups[kMaxGroups];
TessoraMachine Machines[kMaxMachines];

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

} // namespace modMain

namespace {

// A static inside a function is built on first use, so the handler can be set or asked for at any
// time.
std::function<void()>& EndHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void EndProgram()
{
    for (auto& g : modMain::Groups) {
        g.Picture32 = QImage();
        g.Picture64 = QImage();
    }
    for (auto& s : modMain::Spectros)
        s.WizardImage = QImage();
    KitTrace("END");
    // With a handler set, EndProgram returns to its caller instead of ending the process, so code
    // after the call does run.
    if (EndHandler()) {
        EndHandler()();
        return;
    }
    // _exit runs no destructors or exit handlers and flushes no streams, so buffered output has to
    // be written out first.
    std::fflush(nullptr);
    _exit(0);
}

void SetEndProgramHandler(std::function<void()> handler)
{
    EndHandler() = std::move(handler);
}
