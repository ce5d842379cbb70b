#include "sim/hld/HldSim.h"

#include "tessora/machines/LenteqFiles.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

HldSim::HldSim(const std::string& folder) : folder_(folder), ini_(folder + "SIM.INI")
{
    const std::string hld = folder + "HLD.INI";
    busy_ = Slashes(plat::ProfileGet("General", "CorobBusyFile", folder + "FLINK/BUSY.FLG", hld));
    link_ = Slashes(plat::ProfileGet("flink", "FLinkFile", folder + "FLINK/FLINK.DAT", hld));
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
    std::ifstream in(link_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    std::remove(link_.c_str());
    if (hang_)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (slow_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow_));
    plat::WriteFileAtomic(results_, Answer(ss.str()));
    busy.Release();
    std::remove(busy_.c_str());
    return true;
}

std::string HldSim::Answer(const std::string& command)
{
    std::vector<std::string> lines;
    std::string why;
    std::string record;
    int result = result_;
    std::string out;
    if (!lenteq::ParseCommand(command, lines, why)) {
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
                result = result ? result : 5;
                continue;
            }
            std::string e = plat::ProfileGet("Tanks", std::to_string(n), "2000000;200000;1500000", ini_);
            std::string head = e.substr(0, e.rfind(';') + 1);
            WritePrivateProfileString("Tanks", std::to_string(n).c_str(), (head + std::to_string(v)).c_str(),
                                      ini_.c_str());
        }
    }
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
