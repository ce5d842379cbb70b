/*
 * Takes file names from a mailslot, checks each named formula strictly and lowers the tank levels
 * by it. The constructor reads the settings, Start must then open the slot, and Step is called in
 * a loop until it returns false. Step passes each message to Handle, which parses with ReadFormula
 * before it opens TANKS.DBF, so a refused formula changes no level. Handle's text, starting with
 * OK or BAD, becomes the record line.
 */
#include "sim/wintint/WinTintSim.h"
#include "platform/atomicfile.h"

#include "platform/dbase.h"
#include "platform/nocase.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace sim {

namespace {

// An empty folder stays empty, so names joined to it remain relative to the current folder instead
// of moving to the root.
std::string Slash(std::string d)
{
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

// FORMULA.DAT as WinTint reads it, from the format alone: "@RUN", an
// optional "@PRD "group" "description"", "@WGH 0|1", "@UNT unit fraction",
// "@CLR "text"", "@CAN n.0" and "@FRM n.0" (the same n), "@CNT" with
// " "code" quantity" items, "@END"; each line ended CR LF, nothing after.
struct Formula {
    // An item's volume is quantity * unit / fraction, worked out in Handle.
    double unit = 0, fraction = 0;
    std::vector<std::pair<std::string, double>> items;
};

bool Number(const std::string& text, double& v)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // strtod alone would also accept signs, exponents, hex, "inf" and leading blanks; the
    // character check refuses them. "1.2.3" fails because strtod stops before the end.
    return end && *end == '\0' && text.find_first_not_of("0123456789.") == std::string::npos;
}

// One quoted text at `at`, no quote inside; `at` moves past it.
bool Quoted(const std::string& line, size_t& at, std::string& text)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    const size_t close = line.find('"', at + 1);
    if (close == std::string::npos)
        return false;
    text = line.substr(at + 1, close - at - 1);
    at = close + 1;
    return true;
}

// Reads the lines strictly in order and stops at the first fault, with the reason in why. f may be
// partly filled by then, so use it only after true.
bool ReadFormula(const std::string& bytes, Formula& f, std::string& why)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        // A last line without its CR LF refuses the whole file, which also catches a formula cut
        // off in its last line.
        if (end == std::string::npos) {
            why = "a line not ended CR LF";
            return false;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    size_t i = 0;
    // Returns what follows head and moves on. On another head, or past the end, it returns "\x01"
    // and stays on the line; no check below accepts that value, so a missing line is refused like
    // a bad one. Comparing with "" demands that nothing follows the head.
    auto next = [&](const char* head) {
        const size_t n = std::strlen(head);
        return i < lines.size() && lines[i].compare(0, n, head) == 0 ? lines[i++].substr(n) : std::string("\x01");
    };
    if (next("@RUN") != "") {
        why = "no @RUN first";
        return false;
    }
    if (i < lines.size() && lines[i].rfind("@PRD ", 0) == 0) {
        std::string line = lines[i++], group, descr;
        // 5 is the length of "@PRD "; the final check refuses text after the second quote.
        size_t at = 5;
        if (!Quoted(line, at, group) || at >= line.size() || line[at++] != ' ' || !Quoted(line, at, descr) ||
            at != line.size()) {
            why = "bad @PRD";
            return false;
        }
    }
    const std::string wgh = next("@WGH ");
    if (wgh != "0" && wgh != "1") {
        why = "bad @WGH";
        return false;
    }
    const std::string unt = next("@UNT ");
    const size_t blank = unt.find(' ');
    // A fraction of 0 is refused because Handle divides by it.
    if (blank == std::string::npos || !Number(unt.substr(0, blank), f.unit) ||
        !Number(unt.substr(blank + 1), f.fraction) || f.fraction == 0) {
        why = "bad @UNT";
        return false;
    }
    const std::string clr = next("@CLR ");
    size_t at = 0;
    std::string color;
    if (!Quoted(clr, at, color) || at != clr.size() || color.find('|') == std::string::npos) {
        why = "bad @CLR";
        return false;
    }
    const std::string can = next("@CAN "), frm = next("@FRM ");
    double canValue = 0;
    // "5.0" passes; ".0" is too short, and "5.1.0" ends rightly but is no number. @FRM must repeat
    // the same text, not just the same value.
    if (can.size() < 3 || can.compare(can.size() - 2, 2, ".0") != 0 || !Number(can, canValue) || frm != can) {
        why = "bad @CAN or @FRM";
        return false;
    }
    if (i >= lines.size() || lines[i].rfind("@CNT", 0) != 0) {
        why = "no @CNT";
        return false;
    }
    const std::string cnt = lines[i++];
    // Each round starts on the blank before an item. In @CNT "TW" 12.5 the blank is at 4, the code
    // ends before 9, the quantity starts at 10 and end is 14, the line's length. A bare "@CNT"
    // gives no items and is accepted, while a trailing blank is refused.
    for (at = 4; at < cnt.size();) {
        std::string code;
        double q = 0;
        if (cnt[at++] != ' ' || !Quoted(cnt, at, code) || code.empty() || at >= cnt.size() || cnt[at++] != ' ') {
            why = "bad @CNT item";
            return false;
        }
        const size_t end = std::min(cnt.find(' ', at), cnt.size());
        if (!Number(cnt.substr(at, end - at), q)) {
            why = "bad @CNT quantity";
            return false;
        }
        f.items.push_back({code, q});
        at = end;
    }
    if (next("@END") != "" || i != lines.size()) {
        why = "no @END last";
        return false;
    }
    return true;
}

} // namespace

WinTintSim::WinTintSim(const std::string& folder) : folder_(Slash(folder))
{
    // The settings are read only here, so a change to SIM.INI takes effect at the next start.
    const std::string ini = folder_ + "SIM.INI";
    slot_ = plat::ProfileGet("Sim", "Mailslot", "\\\\.\\mailslot\\COROB_FormulaLink", ini);
    local_ = Slash(plat::ProfileGet("Sim", "Local", folder_, ini));
    record_ = plat::ProfileGet("Sim", "Record", folder_ + "RECEIVED.LOG", ini);
    error = plat::ProfileGet("Sim", "Error", "", ini);
    slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini).c_str());
}

void MakeDemoTanks(const std::string& path)
{
    using F = plat::DbaseTable::Field;
    using K = plat::DbaseTable::FieldKind;
    std::vector<F> fields = {{"ID", K::Integer, 4, 0},    {"TANK_NO", K::Integer, 4, 0}, {"NAME", K::Text, 10, 0},
                             {"MAX_Q", K::Double, 10, 1}, {"MIN_Q", K::Double, 10, 1},   {"CUR_Q", K::Double, 12, 3}};
    // Six filler columns, 6 to 11, put COMMENT at column 12, the number the row loop below writes
    // to. Handle finds its columns by name instead.
    for (int i = 6; i < 12; ++i)
        fields.push_back({"F" + std::to_string(i), K::Text, 4, 0});
    fields.push_back({"COMMENT", K::Text, 12, 0});
    plat::DbaseTable t;
    if (!t.Create(path, fields))
        return;
    const char* codes[] = {"TW", "BK", "YO", "RO", "BO", "HY", "YB", "OR",
                           "RN", "MG", "VI", "BU", "BL", "GR", "GO", "UM"};
    for (int row = 0; row < 16; ++row) {
        t.WriteInteger(row, 0, row + 1);
        t.WriteInteger(row, 1, row + 1);
        t.WriteText(row, 2, codes[row]);
        t.WriteDouble(row, 3, 2000);
        t.WriteDouble(row, 4, 200);
        t.WriteDouble(row, 5, 1500);
        t.WriteText(row, 12, codes[row]);
    }
}

bool WinTintSim::Start()
{
    // A first start by hand gets the demo colorants' table.
    if (FILE* f = std::fopen((local_ + "TANKS.DBF").c_str(), "rb"))
        std::fclose(f);
    else
        MakeDemoTanks(local_ + "TANKS.DBF");
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    // Returns true though no slot exists, so that main keeps running instead of ending with its
    // error code.
    if (error == "noslot")
        return true;
    return reader_.Create(slot_);
}

bool WinTintSim::Step(int ms)
{
    std::string message;
    if (error == "noslot") {
        // Without this wait main's loop would spin, as there is no slot to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 100));
        return true;
    }
    if (!reader_.Read(message, ms))
        return true;
    // Matches the four bytes alone; with a zero byte after them they would be taken for a file
    // name. QUIT leaves no record line.
    if (message == "QUIT")
        return false;
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    std::string line = Handle(message);
    // Written after Handle has returned and closed again at once, so a reader that sees the line
    // knows the message has been dealt with.
    if (FILE* f = std::fopen(record_.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    return true;
}

std::string WinTintSim::Handle(const std::string& message)
{
    if (message.empty() || message.back() != '\0')
        return "BAD message not ended by a zero byte";
    const std::string path = message.substr(0, message.size() - 1);
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes))
        return "BAD cannot read " + path;
    Formula f;
    std::string why;
    if (!ReadFormula(bytes, f, why))
        return "BAD " + why;
    std::string done = "OK " + path;
    // This answer carries the path but no codes; the formula has still been checked in full.
    if (error == "nolower")
        return done;
    plat::DbaseTable tanks;
    if (!tanks.OpenForUpdate(local_ + "TANKS.DBF"))
        return "BAD " + tanks.Error();
    int comment = tanks.FindField("COMMENT"), cur = tanks.FindField("CUR_Q");
    if (comment < 0 || cur < 0)
        return "BAD TANKS without COMMENT or CUR_Q";
    for (const auto& [code, q] : f.items) {
        // A quantity of 48 with unit 30 and fraction 48 is 30 cc, which takes a level of 1500 to
        // 1470. A level of 20 would stop at 0.
        double cc = q * f.unit / f.fraction;
        for (int row = 0; row < tanks.RecordCount(); ++row) {
            double level = 0;
            // Only the first row with this code and a readable level is lowered. The code joins
            // the answer even when no row matches.
            if (plat::EqualsNoCase(tanks.Text(row, comment), code) && tanks.Number(row, cur, level)) {
                tanks.WriteDouble(row, cur, level > cc ? level - cc : 0.0);
                break;
            }
        }
        done += " " + code;
    }
    return done;
}

} // namespace sim
