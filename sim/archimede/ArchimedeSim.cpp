#include "sim/archimede/ArchimedeSim.h"

#include "tessora/machines/ArchimedeFiles.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace sim {

namespace {

bool Exists(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string Tank(const std::string& ini, int n)
{
    static const char* const demo[] = {"TW", "BK", "YO", "RO"};
    return plat::ProfileGet("Tanks", std::to_string(n), std::string(demo[(n - 1) % 4]) + ";2000;200;1500", ini);
}

} // namespace

ArchimedeSim::ArchimedeSim(const std::string& folder) : folder_(folder), ini_(folder + "SIM.INI")
{
    const std::string config =
        plat::MapWindowsPath(plat::ProfileGet("Sim", "Config", folder + "APPDATA/NIT_CONFIG.INI", ini_));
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
    const bool formula = Exists(formula_);
    if (!formula && !Exists(input_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    plat::BusyFileHold busy(process_);
    const std::string path = formula ? formula_ : input_;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    plat::ProfileFlushCache();
    if (plat::ProfileGet("Sim", "Hang", "0", ini_) == "1")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (int slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini_).c_str()); slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    const std::string command = ss.str();
    const bool quit = !formula && archimede::CommandLines(command) == std::vector<std::string>{"QUIT"};
    std::string answer = Answer(command, formula);
    if (!quit)
        plat::WriteFileAtomic(output_, answer);
    busy.Release();
    std::remove(process_.c_str());
    return !quit;
}

std::string ArchimedeSim::Answer(const std::string& command, bool formula)
{
    std::string record, out = "[General]\r\n";
    if (formula) {
        archimede::FormulaInput f;
        std::string why;
        if (!archimede::ParseFormula(command, f, why)) {
            record = "FORMULA BAD " + why;
            out += "Result=9\r\nDescription=Bad formula file\r\n";
        } else {
            record = "FORMULA " + f.colour + " " + std::to_string(f.baseQuantity);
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
                for (int n = 1; n <= 32; ++n) {
                    std::string t = Tank(ini_, n);
                    char code[64] = {};
                    double size = 0, warn = 0, level = 0;
                    if (std::sscanf(t.c_str(), "%63[^;];%lf;%lf;%lf", code, &size, &warn, &level) != 4)
                        break;
                    for (auto& [c, cc] : f.items)
                        if (c == code)
                            level = level > cc ? level - cc : 0;
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "%s;%g;%g;%g", code, size, warn, level);
                    WritePrivateProfileString("Tanks", std::to_string(n).c_str(), buf, ini_.c_str());
                    if (n >= std::atoi(plat::ProfileGet("Sim", "Canisters", "4", ini_).c_str()))
                        break;
                }
            }
        }
    } else {
        std::vector<std::string> lines = archimede::CommandLines(command);
        record = "INPUT";
        for (auto& l : lines)
            record += " " + l;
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
    if (FILE* f = std::fopen((folder_ + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", record.c_str());
        std::fclose(f);
    }
    return out;
}

} // namespace sim
