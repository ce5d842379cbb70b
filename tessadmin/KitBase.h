// The ground of the kit's shared state: its folders, edition and text
// table. The records (dispenser, machine, instrument) read only these;
// modMain.h adds the tables the windows edit.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t EF_DEVELOPER = 1, EF_INST = 2, EF_OTHER = 4, EF_TESSORA = 8, EF_SORVIK = 16, EF_CORVANE = 32,
                   EF_PELVORA = 64, EF_STANDARD = 0x80, EF_ADVANCED = 0x100;

// The mark of a record's field that is not set; it is never written.
inline const std::string kUnset = "???";

namespace modMain {

extern std::string KitDir;  // the kit's folder: TessAdmin.ini, TESSADMIN.DAT, IMAGES
extern std::string WorkDir; // the main program's work folder
extern uint32_t EditionFlags;
extern int LanguageId;
extern std::vector<std::string> Texts; // Texts[n - 1] is text n

// Text n of the table, "" for a number it does not hold.
const std::string& Text(int n);
// Text n for a widget.
QString QText(int n);

// Settings file of the kit: TessAdmin.ini in KitDir.
std::string KitIni();
// The main program's settings file the kit reads folders and units from:
// TESSORA.INI in the SORVIK edition, else TESSORA.CFG (found in any case).
std::string MainSettingsFile();
// A file of the work folder, found in any case; a new one gets the name as
// given (the main program's upper-case name).
std::string WorkFile(const std::string& upperName);

} // namespace modMain
