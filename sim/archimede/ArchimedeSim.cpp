/*
 * Plays the answering side of an exchange made of files in one folder. The constructor works out
 * the paths once, from SIM.INI and the configuration it names. Each Step then takes at most one
 * command file, lets Answer build the reply text and log the command, and writes the reply. Tank
 * levels live in SIM.INI and not in the object, so a formula's deductions outlast the process.
 * Most switches in SIM.INI are looked up again for each command.
 */
#include "sim/archimede/ArchimedeSim.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace sim {

namespace {

bool Exists(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Numbers start at 1. A tank missing from SIM.INI gets a demo entry, the codes repeating every
// four: n = 5 gives index 0, so "TW;2000;200;1500".
std::string Tank(const std::string& ini, int n)
{
    static const char* const demo[] = {"TW", "BK", "YO", "RO"};
    return plat::ProfileGet("Tanks", std::to_string(n), std::string(demo[(n - 1) % 4]) + ";2000;200;1500", ini);
}

// The files as the program reads them, from the format alone: lines each
// ended CR LF. A formula is seven to twelve lines each ended by ';':
// category, description, colour, base, the base quantity and the screen
// colour as whole numbers, "1", then "code;cc" per colorant (four decimals).
std::vector<std::string> Lines(const std::string& bytes, bool& whole)
{
    std::vector<std::string> lines;
    whole = true;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            // The unfinished tail is still handed back as a line, so the caller can log it; only
            // the flag tells it from a proper one. Empty input gives no lines and leaves the flag
            // true.
            whole = false;
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

struct Formula {
    std::string color;
    long baseQuantity = 0;
    std::vector<std::pair<std::string, double>> items;
};

bool Whole(const std::string& t, long& n)
{
    // Digits only, so signs and blanks are refused, and the length cap bounds what reaches atol.
    if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::atol(t.c_str());
    return true;
}

// On failure, why holds the reason and f may be partly filled, so use f only after true.
bool ReadFormula(const std::string& bytes, Formula& f, std::string& why)
{
    bool whole = false;
    std::vector<std::string> v = Lines(bytes, whole);
    // Seven fixed lines plus up to five colorants.
    if (!whole || v.size() < 7 || v.size() > 12) {
        why = "not 7 to 12 lines ended CR LF";
        return false;
    }
    for (std::string& l : v) {
        if (l.empty() || l.back() != ';') {
            why = "a line without its ';'";
            return false;
        }
        // The ';' goes first because the checks below compare bare text, such as "1" in the
        // seventh line.
        l.pop_back();
    }
    long rgb = 0;
    // The screen colour is parsed only to check it; its value is not kept.
    if (v[2].empty() || !Whole(v[4], f.baseQuantity) || !Whole(v[5], rgb) || v[6] != "1") {
        why = "bad colour or numbers in lines 5 to 7";
        return false;
    }
    f.color = v[2];
    for (size_t i = 7; i < v.size(); ++i) {
        const size_t semi = v[i].find(';');
        const std::string q = semi == std::string::npos ? std::string() : v[i].substr(semi + 1);
        const size_t point = q.find('.');
        // Five characters from the point on means four decimals: "12.5000" has size 7 and its
        // point at 2, so it passes, while "12.50" leaves 3 and is refused. A line with no inner
        // ';' leaves q empty and fails for want of a point.
        if (semi == 0 || point == std::string::npos || q.size() - point != 5 ||
            q.find_first_not_of("0123456789.") != std::string::npos) {
            why = "bad colorant line " + std::to_string(i + 1);
            return false;
        }
        f.items.push_back({v[i].substr(0, semi), std::strtod(q.c_str(), nullptr)});
    }
    return true;
}

} // namespace

// The folder must end in a slash, since file names are appended to it directly.
ArchimedeSim::ArchimedeSim(const std::string& folder) : folder_(folder), ini_(folder + "SIM.INI")
{
    const std::string config =
        plat::MapWindowsPath(plat::ProfileGet("Sim", "Config", folder + "APPDATA/NIT_CONFIG.INI", ini_));
    // ExtPath wins over ExtCmdPath, and the fixed folder serves only when both are empty.
    std::string ext = plat::ProfileGet("Settings", "ExtPath", "", config);
    if (ext.empty())
        ext = plat::ProfileGet("Settings", "ExtCmdPath", "", config);
    if (ext.empty())
        ext = "C:\\Archimede\\";
    ext = plat::MapWindowsPath(ext);
    if (ext.back() != '/')
        ext += '/';
    process_ = ext + plat::ProfileGet("Settings", "ExtCmdProcessFileName", "PROCESS.DAT", config);
    formula_ = ext + plat::ProfileGet("Settings", "ExtFileName", "FORMULA.DAT", config);
    input_ = ext + plat::ProfileGet("Settings", "ExtCmdInputFileName", "INPUT.DAT", config);
    output_ = ext + plat::ProfileGet("Settings", "ExtCmdOutputFileName", "OUTPUT.DAT", config);
    exitAtOnce = plat::ProfileGet("Sim", "Exit", "0", ini_) == "1";
}

bool ArchimedeSim::Step()
{
    // When both files are there the formula goes first; the input file stays for the next Step.
    const bool formula = Exists(formula_);
    if (!formula && !Exists(input_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // Held before the command file is removed and until the answer is written, so the host never
    // finds the command gone with neither a busy file nor an answer to explain it.
    plat::BusyFileHold busy(process_);
    const std::string path = formula ? formula_ : input_;
    std::string command; // empty when the file went meanwhile
    plat::ReadWholeFile(path, command);
    std::remove(path.c_str());
    plat::ProfileFlushCache();
    // Hangs with the command already taken and the process file still held, so the host sees a
    // program that stays busy.
    if (plat::ProfileGet("Sim", "Hang", "0", ini_) == "1")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (int slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini_).c_str()); slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    bool whole = false;
    // Only a single line ended CR LF counts. "QUIT" without its ending gives the same list but
    // clears whole, and is answered like other input. Lines must run before whole is read, which
    // the order of && ensures.
    const bool quit = !formula && Lines(command, whole) == std::vector<std::string>{"QUIT"} && whole;
    // Called for QUIT too, because this writes the log line; the text returned is then dropped.
    std::string answer = Answer(command, formula);
    if (!quit)
        plat::WriteFileAtomic(output_, answer);
    // Released by hand, as the destructor would run only after the remove below.
    busy.Release();
    std::remove(process_.c_str());
    return !quit;
}

std::string ArchimedeSim::Answer(const std::string& command, bool formula)
{
    std::string record, out = "[General]\r\n";
    if (formula) {
        Formula f;
        std::string why;
        if (!ReadFormula(command, f, why)) {
            record = "FORMULA BAD " + why;
            out += "Result=9\r\nDescription=Bad formula file\r\n";
        } else {
            record = "FORMULA " + f.color + " " + std::to_string(f.baseQuantity);
            for (auto& [code, cc] : f.items) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "=%.4f", cc);
                record += " " + code + buf;
            }
            int result = std::atoi(plat::ProfileGet("Sim", "Result", "0", ini_).c_str());
            out += "Result=" + std::to_string(result) + "\r\n";
            if (result != 0) {
                out += "Description=Stand-in refused the formula\r\n";
            } else {
                // Stops at the first entry without all four fields, at the canister count, or
                // after 32 tanks.
                for (int n = 1; n <= 32; ++n) {
                    std::string t = Tank(ini_, n);
                    char code[64] = {};
                    double size = 0, warn = 0, level = 0;
                    if (std::sscanf(t.c_str(), "%63[^;];%lf;%lf;%lf", code, &size, &warn, &level) != 4)
                        break;
                    // Levels stop at zero: 1500 less 12.5 leaves 1487.5, but 10 less 12.5 leaves
                    // 0. A code listed twice in the formula is deducted twice.
                    for (auto& [c, cc] : f.items)
                        if (c == code)
                            level = level > cc ? level - cc : 0;
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "%s;%g;%g;%g", code, size, warn, level);
                    // Written back even when unchanged, so demo tanks become real entries with the
                    // first accepted formula.
                    WritePrivateProfileString("Tanks", std::to_string(n).c_str(), buf, ini_.c_str());
                    if (n >= std::atoi(plat::ProfileGet("Sim", "Canisters", "4", ini_).c_str()))
                        break;
                }
            }
        }
    } else {
        bool whole = false;
        std::vector<std::string> lines = Lines(command, whole);
        record = whole ? "INPUT" : "INPUT BAD no CR LF";
        for (auto& l : lines)
            record += " " + l;
        // Only the first line picks the answer; words not handled below get a plain Result=0.
        const std::string word = lines.empty() ? std::string() : lines[0];
        if (word == "VERSION") {
            out += "Description=" + plat::ProfileGet("Sim", "Version", "Stand-in 2.0", ini_) + "\r\n";
        } else if (word == "SETTINGS") {
            const int count = std::atoi(plat::ProfileGet("Sim", "Canisters", "4", ini_).c_str());
            out += "Result=0\r\n[Canisters]\r\n";
            if (plat::ProfileGet("Sim", "NoNumber", "0", ini_) != "1")
                out += "Number=" + std::to_string(count) + "\r\n";
            for (int n = 1; n <= count; ++n) {
                char code[64] = {};
                double size = 0, warn = 0, level = 0;
                std::sscanf(Tank(ini_, n).c_str(), "%63[^;];%lf;%lf;%lf", code, &size, &warn, &level);
                char k[16];
                // Keys carry two digits, so tank 1 gives 01_CODE, 01_SIZE and so on.
                std::snprintf(k, sizeof k, "%02d", n);
                char buf[256];
                std::snprintf(buf, sizeof buf, "%s_CODE=%s\r\n%s_SIZE=%g\r\n%s_WARNING=%g\r\n%s_LEVEL=%g\r\n", k, code,
                              k, size, k, warn, k, level);
                out += buf;
            }
        } else {
            out += "Result=0\r\n";
        }
    }
    // Logged before Step writes the answer file, so a test that sees the answer can already read
    // its line here. If the log can't be opened the answer still goes out.
    if (FILE* f = std::fopen((folder_ + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", record.c_str());
        std::fclose(f);
    }
    return out;
}

} // namespace sim
