/*
 * Plays one run of a command-line dispenser program: RunGecSlave checks its argument, has
 * ReadFormula take FORMULA.GEC apart by column, logs the outcome as one line and returns the exit
 * code. ReadFormula relies on RightAligned for text fields and on Whole for numbers, and gives the
 * first fault it meets as the reason that goes into the log. The waits come after the log is
 * written, so the record is there while the run still lasts.
 */
#include "sim/gecslave/GecSlaveSim.h"

#include "platform/atomicfile.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

namespace {

// FORMULA.GEC as the machine's program reads it, from the format alone:
// line 1 "P", the colour code right-aligned in 10, the product in 40, then
// groups of a code right-aligned in 6, the amount in 8 and "N"; line 2 the
// base right-aligned in 47 and its quantity in 8; each line ends CR LF.
struct Formula {
    std::string color, product, base;
    std::vector<std::pair<std::string, long>> groups;
    long baseQuantity = 0;
};

// A right-aligned field: blanks, then the value with no blank after it (an
// empty field is all blanks).
bool RightAligned(const std::string& field, std::string& value)
{
    // "   RED" gives "RED" and passes; "RED   " fails for its trailing blanks. An all-blank field
    // passes with an empty value, so callers that need one test for it.
    size_t k = field.find_first_not_of(' ');
    value = k == std::string::npos ? std::string() : field.substr(k);
    return value.empty() || value.back() != ' ';
}

// Digits only, so a sign or a blank inside fails, and so does an empty field. v is set only on
// success.
bool Whole(const std::string& field, long& v)
{
    std::string t;
    if (!RightAligned(field, t) || t.empty() || t.size() > 9)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    v = std::atol(t.c_str());
    return true;
}

bool ReadFormula(const std::string& bytes, Formula& f, std::string& why)
{
    const size_t end1 = bytes.find("\r\n");
    // The four bytes are two separate line ends, so a lone CR LF cannot count as both the first
    // and the last.
    if (end1 == std::string::npos || bytes.size() < end1 + 4 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        why = "not two lines ended CR LF";
        return false;
    }
    const std::string one = bytes.substr(0, end1), two = bytes.substr(end1 + 2, bytes.size() - end1 - 4);
    if (two.find_first_of("\r\n") != std::string::npos) {
        why = "more than two lines";
        return false;
    }
    // 51 is 1 + 10 + 40 and a group is 6 + 8 + 1 = 15, so a line with two groups has 81
    // characters. No groups at all is accepted.
    if (one.size() < 51 || one[0] != 'P' || (one.size() - 51) % 15 != 0) {
        why = "line 1 is not P, colour, product and whole groups";
        return false;
    }
    if (!RightAligned(one.substr(1, 10), f.color) || f.color.empty() || !RightAligned(one.substr(11, 40), f.product)) {
        why = "colour or product not right-aligned";
        return false;
    }
    for (size_t at = 51; at < one.size(); at += 15) {
        std::string code;
        long amount = 0;
        if (!RightAligned(one.substr(at, 6), code) || code.empty() || !Whole(one.substr(at + 6, 8), amount) ||
            one[at + 14] != 'N') {
            // Columns are counted from 1: a bad first group is reported at 52.
            why = "bad group at column " + std::to_string(at + 1);
            return false;
        }
        f.groups.push_back({code, amount});
    }
    // 55 is 47 + 8. The base may be blank, the quantity may not.
    if (two.size() != 55 || !RightAligned(two.substr(0, 47), f.base) || !Whole(two.substr(47), f.baseQuantity)) {
        why = "line 2 is not the base in 47 and its quantity in 8";
        return false;
    }
    return true;
}

} // namespace

int RunGecSlave(const std::vector<std::string>& args, const std::string& folder)
{
    const std::string ini = folder + "SIM.INI";
    const int exitCode = std::atoi(plat::ProfileGet("Sim", "Exit", "0", ini).c_str());
    const int hang = std::atoi(plat::ProfileGet("Sim", "Hang", "0", ini).c_str());
    const int slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini).c_str());

    std::string record;
    int code = exitCode;
    if (args.size() != 1 || args[0] != "D") {
        record = "BAD arguments";
        // A bad call or formula overrides the Exit setting, which holds for good runs only.
        code = 2;
    } else {
        std::string text;
        const bool read = plat::ReadWholeFile(folder + "FORMULA.GEC", text);
        Formula f;
        std::string why;
        if (!read || !ReadFormula(text, f, why)) {
            record = "BAD " + (read ? why : std::string("no FORMULA.GEC"));
            code = 2;
        } else {
            // For example "OK 1234 RED=15 base WHITE 1000"; the product is checked but not logged.
            record = "OK " + f.color;
            for (const auto& [groupCode, amount] : f.groups)
                record += " " + groupCode + "=" + std::to_string(amount);
            record += " base " + f.base + " " + std::to_string(f.baseQuantity);
        }
    }
    if (FILE* out = std::fopen((folder + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(out, "%s\n", record.c_str());
        std::fclose(out);
    }
    // Both waits apply after bad runs too, and they add up if both are set.
    if (hang > 0)
        std::this_thread::sleep_for(std::chrono::seconds(hang));
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    return code;
}

} // namespace sim
