// The kit's shared state, one instance for the life of the process: its own
// folder and the main program's, the edition and access flags, the text
// table and code tables, and the installation data the windows edit.
// Folders are Linux paths ending in "/". Texts are Windows-1252, as
// TESSADMIN.DAT holds them; they become Qt text only on the way to a widget.
#pragma once

#include "tessadmin/TessoraDispenser.h"
#include "tessadmin/TessoraMachine.h"
#include "tessadmin/TessoraSpectro.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t EF_DEVELOPER = 1, EF_INST = 2, EF_OTHER = 4, EF_TESSORA = 8, EF_SORVIK = 16, EF_CORVANE = 32,
                   EF_PELVORA = 64, EF_STANDARD = 0x80, EF_ADVANCED = 0x100;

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

extern std::string KitDir;  // the kit's folder: TessAdmin.ini, TESSADMIN.DAT, IMAGES
extern std::string WorkDir; // the main program's work folder
extern uint32_t EditionFlags;
extern int LanguageId;
extern std::vector<std::string> Texts; // Texts[n - 1] is text n

extern std::vector<TessoraDispenser> Dispensers; // 19, index 0 is type 1
extern std::vector<TessoraSpectro> Spectros;     // 10
extern std::vector<CodeEntry> Languages, MatchPrograms, Protocols;
extern double CmsMonitor[8];
extern double CmsGamma[3];

extern std::string DatabaseDir;
extern std::string ColorantGroupDir;
extern bool HasTrademarks;
extern std::vector<TrademarkEntry> Trademarks;
extern GroupEntry Groups[kMaxGroups];         // Groups[k] holds group slot k + 1
extern TessoraMachine Machines[kMaxMachines]; // Machines[k] holds slot k + 1

// Text n of the table, "" for a number it does not hold.
const std::string& Text(int n);
// Text n for a widget.
QString QText(int n);

// Everything back to the state before Main ran (tests).
void ResetState();

// Settings file of the kit: TessAdmin.ini in KitDir.
std::string KitIni();
// The main program's settings file the kit reads folders and units from:
// TESSORA.INI in the SORVIK edition, else TESSORA.CFG (found in any case).
std::string MainSettingsFile();
// A file of the work folder, found in any case; a new one gets the name as
// given (the main program's upper-case name).
std::string WorkFile(const std::string& upperName);

} // namespace modMain
