// The kit's shared state, one instance for the life of the process: its own
// folder and the main program's, the edition and access flags, the text
// table and code tables, and the installation data the windows edit.
// Folders are Linux paths ending in "/". Texts are Windows-1252, as
// TESSADMIN.DAT holds them; they become Qt text only on the way to a widget.
#pragma once

#include "tessadmin/KitBase.h"
#include "tessadmin/TessoraDispenser.h"
#include "tessadmin/TessoraMachine.h"
#include "tessadmin/TessoraSpectro.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

struct CodeEntry {
    std::string Code;
    std::string Descr;
};

struct GroupEntry {
    std::string Id; // the group number in decimal, "" for a free slot
    std::string Name;
    QImage Picture32;
    QImage Picture64;
};

struct TrademarkEntry {
    std::string Code;
    std::string Descr;
    std::string Prefix;
};

constexpr int kMaxMachines = 32;
constexpr int kMaxGroups = 32;

namespace modMain {

// Folders, edition and texts: KitBase.h. The instrument kind table
// (Spectros) stands beside its record in TessoraSpectro.h.
extern std::vector<TessoraDispenser> Dispensers; // 19, index 0 is type 1
extern std::vector<CodeEntry> Languages, MatchPrograms, Protocols;
extern double CmsMonitor[8];
extern double CmsGamma[3];

extern std::string DatabaseDir;
extern std::string ColorantGroupDir;
extern bool HasTrademarks;
extern std::vector<TrademarkEntry> Trademarks;
extern GroupEntry Groups[kMaxGroups];         // Groups[k] holds group slot k + 1
extern TessoraMachine Machines[kMaxMachines]; // Machines[k] holds slot k + 1

// Everything back to the state before Main ran (tests).
void ResetState();

} // namespace modMain

// Ends the kit at once, the pictures of the tables let go first. Tests
// replace the ending; the default leaves the process.
void EndProgram();
void SetEndProgramHandler(std::function<void()> handler);
