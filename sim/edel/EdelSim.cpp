#include "sim/edel/EdelSim.h"
#include "platform/atomicfile.h"

#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

namespace {

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    plat::ReadWholeFile(path, bytes);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the CR LF pairs as given, and opening for writing drops the previous
    // reply.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// NUANCE.TXT as EROGA reads it, from the format alone: at most four lines
// ended CR LF, each the colorant code left-aligned in four characters (a
// longer code whole) and the quantity in six digits with leading zeros.
bool ReadNuance(const std::string& bytes, std::vector<std::pair<std::string, long>>& lines)
{
    // Empty input passes with no lines, while text after the last CR LF or a fifth line makes the
    // whole file bad.
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos || lines.size() == 4)
            return false;
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        // Ten characters are the least: four of code and six of digits. "AB  001500" gives code
        // "AB" and quantity 1500.
        if (line.size() < 10 || line.find_first_not_of("0123456789", line.size() - 6) != std::string::npos)
            return false;
        std::string code = line.substr(0, line.size() - 6);
        // Refusing a leading space also rules out a blank code, so the trim below has a character
        // to stop at. Padding fills a code up to four characters, so a longer one may not end in a
        // space.
        if (code[0] == ' ' || (code.size() > 4 && code.back() == ' '))
            return false;
        code.erase(code.find_last_not_of(' ') + 1);
        lines.push_back({code, std::atol(line.c_str() + line.size() - 6)});
    }
    return true;
}

// EDEL.TMP after SGAB: the can flag, the distance moved, a blank line, the
// error number.
std::string ShelfReply(bool can, double distance, int error)
{
    // A can found after 12.5 with error 1 gives the lines "1", "12.5", an empty one and "1".
    char d[32];
    std::snprintf(d, sizeof d, "%g", distance);
    return std::string(can ? "1" : "0") + "\r\n" + d + "\r\n\r\n" + std::to_string(error) + "\r\n";
}

} // namespace

int RunEdel(const std::string& name, const std::vector<std::string>& args, const std::string& folder)
{
    // File names are appended directly, so folder must end with its separator.
    const std::string ini = folder + "SIM.INI";
    const double can = std::atof(plat::ProfileGet("Sim", "Can", "-1", ini).c_str());
    const std::string error = plat::ProfileGet("Sim", "Error", "", ini);
    const std::string hang = plat::ProfileGet("Sim", "Hang", "", ini);
    const int exitCode = std::atoi(plat::ProfileGet("Sim", "Exit", "0", ini).c_str());
    const int slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini).c_str());
    const int hangSeconds = std::atoi(plat::ProfileGet("Sim", "HangSeconds", "20", ini).c_str());

    std::string record = name;
    for (const std::string& a : args)
        record += " " + a;
    int injected = 0;
    // "SGAB:7" injects 7 into a run named SGAB and leaves runs under other names at 0.
    if (error.rfind(name + ":", 0) == 0)
        injected = std::atoi(error.substr(name.size() + 1).c_str());

    if (name == "SGAB" && args.size() == 3) {
        double target = std::atof(args[0].c_str()), current = std::atof(args[1].c_str());
        int mode = std::atoi(args[2].c_str());
        double reached = std::clamp(target, 0.0, 100.0);
        bool found = false;
        // A can is met only in mode 1 and on the way up. With target 80, current 20 and can 45,
        // the shelf stops at 45 and reports distance 25 and error 1; without a can it reports 60
        // and 0.
        if (mode == 1 && can >= 0 && target >= current && can >= current && can <= reached) {
            reached = can;
            found = true;
        }
        WriteAll(folder + "EDEL.TMP",
                 ShelfReply(found, std::abs(reached - current), injected ? injected : (found ? 1 : 0)));
    } else if (name == "EROGA") {
        std::vector<std::pair<std::string, long>> lines;
        // A bad file shows up in the log alone; the reply is the same either way.
        if (ReadNuance(ReadAll(folder + "NUANCE.TXT"), lines)) {
            for (auto& [code, q] : lines)
                record += " " + code + "=" + std::to_string(q);
        } else {
            record += " BAD";
        }
        WriteAll(folder + "EDEL.TMP", std::to_string(injected) + "\r\n");
    } else if (name == "AGITAZ" || name == "RICIRC") {
        WriteAll(folder + "EDEL.TMP", std::to_string(injected) + "\r\n");
    } else {
        record += " UNKNOWN";
    }
    if (FILE* f = std::fopen((folder + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", record.c_str());
        std::fclose(f);
    }
    if (!hang.empty() && hang == name) // long enough for any wait, then gone
        std::this_thread::sleep_for(std::chrono::seconds(hangSeconds));
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    return exitCode;
}

} // namespace sim
