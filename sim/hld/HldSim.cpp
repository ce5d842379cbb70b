/*
 * Plays the machine side of a file exchange: a command file appears, is taken and checked against
 * its format, and an INI-style answer is written beside it. The constructor settles the paths and
 * the planted behaviour once; Step then does one exchange per call and tells whether there was
 * one, so a caller can poll it. Step hands the raw bytes to Answer, which parses them through
 * ReadCommand and the line checks it uses. Canister levels are kept in the INI file, not in the
 * object, so they outlive the process.
 */
#include "sim/hld/HldSim.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace sim {

namespace {

std::string Slashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

} // namespace

// The folder is joined to file names as it stands, so it must end in a slash. The [Sim] values are
// read here once, while [Tanks] is read again for each command that needs it.
HldSim::HldSim(const std::string& folder) : folder_(folder), ini_(folder + "SIM.INI")
{
    const std::string hld = folder + "HLD.INI";
    busy_ = Slashes(plat::ProfileGet("General", "CorobBusyFile", folder + "FLINK/BUSY.FLG", hld));
    link_ = Slashes(plat::ProfileGet("flink", "FLinkFile", folder + "FLINK/FLINK.DAT", hld));
    // With no slash in the path, npos + 1 wraps to 0 and the name is left bare. "C:\HLD\FLINK.DAT"
    // has become "C:/HLD/FLINK.DAT" by now and yields "C:/HLD/RESULTS.DAT".
    results_ = link_.substr(0, link_.find_last_of('/') + 1) + "RESULTS.DAT";
    result_ = std::atoi(plat::ProfileGet("Sim", "Result", "0", ini_).c_str());
    version_ = std::atoi(plat::ProfileGet("Sim", "Version", "10203", ini_).c_str());
    canisters_ = std::atoi(plat::ProfileGet("Sim", "Canisters", "4", ini_).c_str());
    slow_ = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini_).c_str());
    hang_ = plat::ProfileGet("Sim", "Hang", "0", ini_) == "1";
    exitAtOnce = plat::ProfileGet("Sim", "Exit", "0", ini_) == "1";
}

bool HldSim::Step()
{
    struct stat st {};
    if (::stat(link_.c_str(), &st) != 0)
        return false;
    plat::BusyFileHold busy(busy_);
    std::string request; // empty when the file went meanwhile
    plat::ReadWholeFile(link_, request);
    // The command file goes before the work starts, so the next Step does not take the same
    // command again.
    std::remove(link_.c_str());
    // Never leaves this loop: the command is gone, the busy file stays held and no answer is
    // written.
    if (hang_)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (slow_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow_));
    // The answer is in place before the busy file goes, so a host that waits for that file to
    // vanish finds it complete.
    plat::WriteFileAtomic(results_, Answer(request));
    busy.Release();
    std::remove(busy_.c_str());
    return true;
}

namespace {

// A command file as HLD reads it, from the format alone: CR LF lines,
// "@RUN" first and "@END" last; between them one of the single commands, or
// the dispense lines in their order (@WGH 0, @UNT n d, @LQT 1, @PRD "..",
// @BAS "..", @CAN "size unit" quantity, @CNT and "code quantity" pairs).
bool Digits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool QuotedLine(const std::string& line, const char* head)
{
    const size_t n = std::strlen(head);
    // The size test makes the two quotes different characters, and the search allows no third
    // between them. @PRD "A" has n = 5, quotes at 5 and 7, and size 8; @PRD "" passes with empty
    // text.
    return line.compare(0, n, head) == 0 && line.size() >= n + 2 && line.back() == '"' && line[n] == '"' &&
           line.find('"', n + 1) == line.size() - 1;
}

bool DispenseLines(const std::vector<std::string>& l, std::string& why)
{
    double a = 0, b = 0;
    char extra = 0;
    if (l.size() != 7 || l[0] != "@WGH 0" || std::sscanf(l[1].c_str(), "@UNT %lf %lf%c", &a, &b, &extra) != 2 ||
        l[2] != "@LQT 1" || !QuotedLine(l[3], "@PRD ") || !QuotedLine(l[4], "@BAS ")) {
        why = "dispense lines out of order";
        return false;
    }
    // @CAN "size unit" quantity
    const std::string& can = l[5];
    const size_t close = can.find('"', 6);
    // The tests run in this order because the earlier ones guard the substr and index that follow.
    // For @CAN "1 L" 2 the closing quote is at 9, the quoted part holds its blank, and the digits
    // start at 11.
    if (can.compare(0, 6, "@CAN \"") != 0 || close == std::string::npos ||
        can.substr(6, close - 6).find(' ') == std::string::npos || close + 1 >= can.size() || can[close + 1] != ' ' ||
        !Digits(can.substr(close + 2))) {
        why = "bad @CAN";
        return false;
    }
    // @CNT then blank-separated code and quantity pairs
    std::vector<std::string> words;
    // Starts at the blank behind @CNT. "@CNT AB 12" gives AB from 5 and 12 from 8; two blanks in a
    // row give an empty word, which is refused below. A bare @CNT gives no words and passes.
    for (size_t at = 4; at < l[6].size();) {
        if (l[6][at] != ' ') {
            why = "bad @CNT";
            return false;
        }
        const size_t end = std::min(l[6].find(' ', at + 1), l[6].size());
        words.push_back(l[6].substr(at + 1, end - at - 1));
        at = end;
    }
    if (l[6].compare(0, 4, "@CNT") != 0 || words.size() % 2 != 0) {
        why = "bad @CNT";
        return false;
    }
    for (size_t i = 0; i < words.size(); i += 2)
        if (words[i].empty() || !Digits(words[i + 1])) {
            why = "bad @CNT item";
            return false;
        }
    return true;
}

bool SingleCommand(const std::string& line)
{
    if (line == "@EXT VERSION HLD" || line == "@EXT SHOWSERVICEWINDOW" || line == "@EXT MACHINE_INFO" ||
        line == "@EXT RESET")
        return true;
    int n = 0;
    long v = 0;
    char extra = 0;
    // A higher count than expected means text follows the last number: "@EXT PURGE 3" scans 1,
    // "@EXT PURGE 3x" scans 2 and is refused.
    return std::sscanf(line.c_str(), "@EXT FILLCANISTER SET %d %ld%c", &n, &v, &extra) == 2 ||
           std::sscanf(line.c_str(), "@EXT FILLCANISTER PREPARE %d%c", &n, &extra) == 1 ||
           std::sscanf(line.c_str(), "@EXT PURGE %d%c", &n, &extra) == 1;
}

bool ReadCommand(const std::string& bytes, std::vector<std::string>& lines, std::string& why)
{
    std::vector<std::string> all;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            why = "a line not ended CR LF";
            return false;
        }
        all.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    // The size test comes first because front and back need a non-empty list; an empty request is
    // refused here.
    if (all.size() < 3 || all.front() != "@RUN" || all.back() != "@END") {
        why = "not @RUN ... @END";
        return false;
    }
    lines.assign(all.begin() + 1, all.end() - 1);
    if (lines.size() == 1 && SingleCommand(lines[0]))
        return true;
    if (!lines.empty() && lines[0].rfind("@EXT", 0) == 0) {
        why = "unknown command " + lines[0];
        return false;
    }
    return DispenseLines(lines, why);
}

} // namespace

// Builds the answer text and logs the command. A refused command gives Result 99 whatever is
// planted; a planted Result changes only the number, and the command still takes effect.
std::string HldSim::Answer(const std::string& command)
{
    std::vector<std::string> lines;
    std::string why;
    std::string record;
    int result = result_;
    std::string out;
    if (!ReadCommand(command, lines, why)) {
        record = "BAD " + why;
        result = 99;
    } else {
        for (const std::string& l : lines)
            record += (record.empty() ? "" : " | ") + l;
    }
    plat::ProfileFlushCache();
    for (const std::string& l : lines) {
        int n = 0;
        long v = 0;
        if (l == "@EXT VERSION HLD") {
            out += "Output=" + std::to_string(version_) + "\r\n";
        } else if (std::sscanf(l.c_str(), "@EXT FILLCANISTER SET %d %ld", &n, &v) == 2) {
            if (n < 1 || n > canisters_) {
                // A planted failure outranks the 5 for a canister out of range; either way the
                // level is left alone.
                result = result ? result : 5;
                continue;
            }
            std::string e = plat::ProfileGet("Tanks", std::to_string(n), "2000000;200000;1500000", ini_);
            // Keeps size and warning up to the last ';' and replaces the level:
            // 2000000;200000;1500000 set to 500000 becomes 2000000;200000;500000.
            std::string head = e.substr(0, e.rfind(';') + 1);
            WritePrivateProfileString("Tanks", std::to_string(n).c_str(), (head + std::to_string(v)).c_str(),
                                      ini_.c_str());
        }
    }
    // The Output line belongs to [General], so it has to come before another section opens.
    std::string s = "[General]\r\nResult=" + std::to_string(result) + "\r\n" + out;
    if (lines.size() == 1 && lines[0] == "@EXT MACHINE_INFO") {
        std::string info = "[Machine_Info]\r\nCanisterCount=" + std::to_string(canisters_) + "\r\n";
        std::string contents = "[CanisterContents]\r\n";
        for (int n = 1; n <= canisters_; ++n) {
            std::string e = plat::ProfileGet("Tanks", std::to_string(n), "2000000;200000;1500000", ini_);
            long size = 0, warn = 0, level = 0;
            std::sscanf(e.c_str(), "%ld;%ld;%ld", &size, &warn, &level);
            std::string k = "Canister" + std::to_string(n);
            info += k + "_Size_ul=" + std::to_string(size) + "\r\n" + k + "_Warn_ul=" + std::to_string(warn) + "\r\n";
            contents += k + "_ul=" + std::to_string(level) + "\r\n";
        }
        s += info + contents;
    }
    if (FILE* f = std::fopen((folder_ + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", record.c_str());
        std::fclose(f);
    }
    return s;
}

} // namespace sim
