/*
 * Serves commands by polling on the caller's thread. After Start has claimed the topic, the caller
 * repeats Step, which takes at most one command and passes it to Handle. Handle logs it, lowers
 * the tank file or writes a status file, and reports completion through an empty end file, either
 * at once or by setting endAt_ for a later Step. While endAt_ is set no new command is taken, so
 * an end file belongs to the command before it.
 */
#include "sim/speedy3/Speedy3Sim.h"

#include "platform/atomicfile.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace sim {

namespace {

// The steady clock, so that setting the system time neither shortens nor stretches a busy time.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Read(const std::string& path)
{
    std::string bytes;
    plat::ReadWholeFile(path, bytes);
    return bytes;
}

// Empty fields are kept, so positions stay meaningful: "1;;5" gives three fields, the middle one
// empty.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(sep, b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos)
            return out;
        b = e + 1;
    }
}

std::string Upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char above 0x7F may have; hence the
    // cast.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Speedy3Sim::Speedy3Sim(std::string folder) : folder_(std::move(folder))
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

int Speedy3Sim::Setting(const char* key, int def) const
{
    return int(GetPrivateProfileInt("Sim", key, def, (folder_ + "SIM.INI").c_str()));
}

double Speedy3Sim::Factor() const
{
    // Read as text because the factor may be a fraction, which the integer call used in Setting
    // cannot return.
    std::string f = plat::ProfileGet("Sim", "Factor", "1", folder_ + "SIM.INI");
    return std::atof(f.c_str());
}

// Opening for append creates a missing tank file and leaves the contents of an existing one alone.
// The result depends on the topic only.
bool Speedy3Sim::Start()
{
    // The tank file the driver rebuilds from its canister table when empty.
    if (std::FILE* f = std::fopen((folder_ + "SERBATOI.CSM").c_str(), "ab"))
        std::fclose(f);
    return server_.Create("SPEEDY3", "CMD");
}

void Speedy3Sim::WriteEnd()
{
    if (std::FILE* f = std::fopen((folder_ + "SPEEDY3.END").c_str(), "wb"))
        std::fclose(f);
}

// Picks the tank by code, or by its number counted from 1; the caller passes -1 or an empty code
// for the one it does not use. The code must be in upper case, as the tank's own is raised before
// comparing.
void Speedy3Sim::Lower(const std::string& code, int number, long units)
{
    // The tank file as the server keeps it, from its format alone: a line a
    // tank, characters 1 to 5 the code, 6 to 10 the level right-aligned;
    // lines shorter than 18 characters are no tanks.
    const std::string path = folder_ + "SERBATOI.CSM";
    std::string bytes = Read(path);
    const double cc = double(units) * Factor();
    int n = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 18) {
            // Only lines long enough to be tanks are counted, so a short line does not shift the
            // numbers after it.
            ++n;
            std::string tank = line.substr(0, 5);
            // For a blank code the search gives npos, and npos + 1 is 0, so the whole text is
            // erased.
            tank.erase(tank.find_last_not_of(' ') + 1);
            tank.erase(0, tank.find_first_not_of(' ') == std::string::npos ? tank.size() : tank.find_first_not_of(' '));
            for (char& c : tank)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if ((number <= 0 || number == n) && (code.empty() || tank == code)) {
                const long level = std::strtol(line.substr(5, 5).c_str(), nullptr, 10);
                char field[16];
                // Level 120 less 25.5 cc is 94.5, written as "   94". The floor at 0 and the
                // remainder keep the field at five characters, so `end` and the columns behind it
                // stay valid.
                std::snprintf(field, sizeof field, "%5ld", std::max(0L, long(double(level) - cc)) % 100000);
                bytes.replace(at + 5, 5, field);
                if (!code.empty())
                    break;
            }
        }
        at = end + 1;
    }
    plat::WriteFileAtomic(path, bytes);
}

void Speedy3Sim::Handle(const std::string& command)
{
    if (std::FILE* f = std::fopen((folder_ + "RECEIVED.LOG").c_str(), "ab")) {
        std::fprintf(f, "%s\n", command.c_str());
        std::fclose(f);
    }
    const char c = command.empty() ? ' ' : command[0];
    if (c == 'Q') {
        // No end file is written for "Q"; Step closes the server once Handle is back.
        quit_ = true;
        return;
    }
    if (c == 'D') {
        if (Setting("Gone", 0)) {
            quit_ = true;
            return;
        }
        // "D<mode>;code;q;code;q;..."
        std::vector<std::string> f = Split(command.substr(1), ';');
        // "D1;BK;20;YO;5;" splits into 1, BK, 20, YO, 5 and an empty field: BK loses 20 units and
        // YO 5. The bound skips a last code without a quantity.
        for (size_t i = 1; i + 1 < f.size(); i += 2)
            Lower(Upper(f[i]), -1, std::atol(f[i + 1].c_str()));
    } else if (c == 'P') {
        std::vector<std::string> f = Split(command.substr(1), ';');
        if (f.size() >= 2)
            Lower("", std::atoi(f[0].c_str()), std::atol(f[1].c_str()));
    } else if (c == '?') {
        // Written only inside our own folder, whatever the path says.
        std::string name = command.substr(1);
        if (size_t p = name.find_last_of("/\\"); p != std::string::npos)
            name = name.substr(p + 1);
        if (name.empty() || name == "." || name == "..")
            name = "STATUS.TXT";
        std::string text = std::string("S0") + (Setting("Can", 1) ? "1" : "0") + "\r\n";
        plat::WriteFileAtomic(folder_ + name, text);
    }
    if (c == 'D' || c == 'P') {
        // The levels have already dropped; only the end file waits for the busy time. The return
        // below keeps it from being written at once.
        if (!Setting("NoEnd", 0))
            endAt_ = NowMs() + Setting("Busy", 300);
        return;
    }
    // The service window is never waited for: an end file for it could be
    // taken for the end of the next command.
    if (c != '!')
        WriteEnd();
}

bool Speedy3Sim::Step(int ms)
{
    if (quit_)
        return false;
    if (endAt_) {
        long long left = endAt_ - NowMs();
        if (left > 0) {
            // Sleeps 50 ms at most, so the caller gets control back often, and returns before a
            // command could be read.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, std::min(ms, 50))));
            return true;
        }
        endAt_ = 0;
        WriteEnd();
    }
    std::string command;
    if (server_.NextExecute(command, std::min(ms, 50)))
        Handle(command);
    if (quit_)
        server_.Close();
    return !quit_;
}

} // namespace sim
