// The line protocol of the FAST and FLUIDFAST turntable dispensers, without
// I/O: the command lines, the 75-character status line with its eleven keys,
// the scanner that finds status lines in what the line delivers, the FAST.DAT
// error table, and the position arithmetic of the driver (dose order, fill
// place, brush place). Bytes from the machine may be anything: every reader
// answers bad text with "no status line" or "invalid", never a fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fast {

// The parsed status line: twelve integers in the machine's order.
struct FAST_STATUS {
    std::int32_t valid = 0;    // all eleven keys found
    std::int32_t busy = 0;     // BUSY= is '1'
    std::int32_t error = 0;    // ERR=
    std::int32_t position = 0; // CPOS= (1 to Canisters; 0 none)
    std::int32_t leftDose = 0; // LDOSE=: units of the last dose not delivered
    std::int32_t pzReady = 0;  // PZ= is '0'
    std::int32_t canReady = 0; // CAN= is '0'
    std::int32_t val = 0;      // VAL=
    std::int32_t tinReady = 0; // TIN= is '0'
    std::int32_t powReady = 0; // POW= is '0'
    std::int32_t bruReady = 0; // BRU= is '0'
    std::int32_t sliReady = 0; // SLI= is '0'
};

constexpr size_t kStatusLength = 75; // terminator included

enum class LineKind {
    NotStatus, // no terminator in the first 75 characters, or another length
    Invalid,   // 75 characters but a key missing
    Valid,
};

// Reads one candidate line: the text up to and including its first carriage
// return or line feed must be exactly 75 characters long and hold every key.
// The status is zeroed unless the line is no status line at all.
LineKind ParseStatus(std::string_view line, FAST_STATUS& status);

// Finds the status lines in the text a command's wait receives, piece by
// piece, in order: a candidate is the next 75 characters at most, cut after
// its first carriage return or line feed; candidates of another length are
// passed over; an incomplete tail waits for the next piece.
class StatusScanner {
public:
    struct Line {
        LineKind kind = LineKind::NotStatus;
        std::string text; // the line as received (Valid and Invalid)
        FAST_STATUS status;
    };
    void Append(std::string_view piece);
    // The next valid or invalid line, false when none is complete yet.
    bool Next(Line& line);
    void Clear() { pending_.clear(); }
    const std::string& Pending() const { return pending_; }

private:
    std::string pending_;
};

// Command lines. A FLUIDFAST machine ends each with a carriage return, a
// FAST machine with a line feed.
enum class Command { Status, Reset, Turn, Dose, Purge, PurgeAll, Recirculate };
// "?", "R", "T=%d", "D=%d", "S=%d", "M=%d", "P" with its terminator; empty
// for an argument the machine cannot take (a turn to a position below 1, a
// negative quantity).
std::string CommandLine(Command command, int argument, bool fluidFast);

// The description of a machine error in a FAST.DAT text: one line per code,
// the code in hexadecimal, a tab, the description; lines of up to 1023
// characters. Empty when no line has the code.
std::string ErrorText(std::string_view table, int code);

// The problems a status reports, as the text numbers that name them, in the
// order they are listed: 338 error, 339 no position, 340 PZ, 341 CAN, 342 VAL
// 3, 343 TIN (only when asked), 344 POW. Errors 20 and 31 are not listed
// here: they call for the recovery instead.
std::vector<int> StatusProblems(const FAST_STATUS& status, bool checkTin);
bool NeedsRecovery(const FAST_STATUS& status);

// Dose order for a table standing at `position` (1 to canisters, else
// unknown): canister indexes ascending with index 0 last; with a known
// position, first the indexes at or past it, then those from 1 below it.
void OrderDoses(std::vector<int>& indexes, int position, int canisters);

// The canister index brought to the fill place when filling `index`, for a
// fill side 0 (+|offset|), 1 (-|offset|), 2 (+offsetC) or other (+offset),
// wrapped once into 0 to canisters - 1.
int FillTarget(int index, int fillSide, int fillOffset, int fillOffsetC, int canisters);

// The table position of the brush: position + offset wrapped once into 1 to
// canisters.
int BrushTarget(int position, int brushOffset, int canisters);

} // namespace fast
