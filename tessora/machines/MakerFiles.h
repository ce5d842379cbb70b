// The bytes the maker-library and DDE drivers exchange, without any
// transport: COROB's command texts and status word, the error tables
// COROB.DAT and FLUID.DAT, FLUID's amounts, and Speedy3's commands, tank
// file SERBATOI.CSM and STATUS.TXT. Used by the drivers and by the
// stand-ins in sim/.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace makerfiles {

// ---- Error tables (COROB.DAT, FLUID.DAT) ------------------------------------

// The description of `code` in a table of lines "code<TAB>description"
// (decimal code, lines read up to 255 characters, a line with a blank code
// skipped, the first match wins); empty when none.
std::string ErrorDescription(const std::string& table, int code);

// "%s %d (%s)\n%s" of the error word, code, operation and description, or
// without the last line when the description is empty.
std::string ErrorMessage(const std::string& errorWord, int code, const std::string& operation,
                         const std::string& description);

// ---- COROB -------------------------------------------------------------------

namespace corob {

enum StatusBit { kPunch = 1, kShelf = 2, kSpare = 4, kReadyCheck = 8, kCanOnShelf = 0x40, kReady = 0x80 };

// "/D" then "(%d:%d)" per group (canister from 1, units) then Unit/Fraction
// with "%g": /D(3:1200)(7:450)1.
std::string DispenseCommand(const std::vector<std::pair<int, int>>& groups, double unit, double fraction);

// The four capability words from bits 0 to 3 of the status word (all
// cleared when the request failed, status -1).
void Capabilities(int status, int options[4]);

} // namespace corob

// ---- Speedy3 -----------------------------------------------------------------

namespace speedy3 {

// "D%d;" with the mode, then "%s;%d;" per line.
std::string DispenseCommand(int mode, const std::vector<std::pair<std::string, long>>& lines);
// "P0;%d" for every canister (count 0), else one "P%d;%d" per canister.
std::vector<std::string> PurgeCommands(int count, const int* numbers, const int* quantities);

struct Tank {
    std::string code; // characters 1 to 5, trimmed, upper case
    int level = 0;    // characters 6 to 10
};

// The lines of SERBATOI.CSM (LF or CR LF), as read: at most 31 characters
// each.
std::vector<std::string> TankLines(const std::string& bytes);
// A tank of a line of at least 18 characters; false for a shorter line.
bool ParseTank(const std::string& line, Tank& tank);
// The level of `code` (trimmed code field equal without regard to case) in
// the first line that holds it; false when no line does.
bool FindTankLevel(const std::string& bytes, const std::string& code, int& level);
// The file with the level of `code` replaced in each line whose trimmed
// code field equals it (without regard to case); other lines, short ones
// too, are kept byte for byte. `found` tells whether a line matched.
std::string WithTankLevel(const std::string& bytes, const std::string& code, long level, bool* found = nullptr);
// One line of a rebuilt file: "%-5s%5d0.0515.0" and CR LF.
std::string RebuildLine(const std::string& code, long level);
// A code that fits the five-character field of the file.
bool FitsTankCode(const std::string& code);

// STATUS.TXT: true when the first line's character `index` (from 0) is
// there and is not "0"; false for a missing or short line.
bool StatusFlag(const std::string& bytes, size_t index);

} // namespace speedy3

} // namespace makerfiles
