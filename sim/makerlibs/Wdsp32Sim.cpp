// libwdsp32sim.so: the stand-in for the COROB maker's library WDSP32.DLL.
// Each dispenser (by DispID) has its capability bits, a can on the shelf
// and a ready flag; "/?" answers them as the status word. An error code can
// be set for any command (by its start: "/D", "/S1", "init"), and "/?"
// made to fail with -1. Settings come from the file named by WDSP32SIM_INI
// ([Sim] Caps=, Can=, Ready=, Error/D=5 ...) and from the control entries
// the tests call; everything received is kept and appended to the file
// named by WDSP32SIM_LOG.
#include "sim/makerlibs/SimCommon.h"

#include <cctype>
#include <map>
#include <string>

namespace {

struct Dispenser {
    int caps = 0x0A; // shelf and ready check
    int can = 1;
    int ready = 1;
    int shelf = 0;
    std::map<int, long> dispensed; // canister -> units
};

std::mutex g_mutex;
std::map<int, Dispenser> g_disp;
std::map<std::string, int> g_errors; // command start -> code
simlib::Record g_record;

Dispenser& Disp(int id)
{
    auto it = g_disp.find(id);
    if (it != g_disp.end())
        return it->second;
    Dispenser d;
    auto s = simlib::ReadSettings("WDSP32SIM_INI");
    d.caps = simlib::SettingInt(s, "CAPS", d.caps);
    d.can = simlib::SettingInt(s, "CAN", d.can);
    d.ready = simlib::SettingInt(s, "READY", d.ready);
    return g_disp[id] = d;
}

// The error set for this command, by the longest matching start.
int InjectedError(const std::string& command)
{
    int code = 0;
    size_t best = 0;
    for (auto& [start, c] : g_errors)
        if (command.rfind(start, 0) == 0 && start.size() >= best) {
            best = start.size();
            code = c;
        }
    auto s = simlib::ReadSettings("WDSP32SIM_INI");
    for (auto& [key, value] : s)
        if (key.rfind("ERROR", 0) == 0 && command.rfind(key.substr(5), 0) == 0 && key.size() - 5 >= best) {
            best = key.size() - 5;
            code = std::atoi(value.c_str());
        }
    return code;
}

// "/D(3:1200)(7:450)1": groups of canister and units, then the factor.
bool Dispense(Dispenser& d, const std::string& cmd)
{
    size_t p = 2;
    std::map<int, long> add;
    while (p < cmd.size() && cmd[p] == '(') {
        size_t colon = cmd.find(':', p);
        size_t close = cmd.find(')', p);
        if (colon == std::string::npos || close == std::string::npos || colon > close)
            return false;
        std::string n = cmd.substr(p + 1, colon - p - 1), q = cmd.substr(colon + 1, close - colon - 1);
        if (n.empty() || q.empty() || n.find_first_not_of("0123456789") != std::string::npos ||
            q.find_first_not_of("0123456789") != std::string::npos)
            return false;
        int can = std::atoi(n.c_str());
        if (can < 1 || can > 32)
            return false;
        add[can] += std::atol(q.c_str());
        p = close + 1;
    }
    std::string factor = cmd.substr(p);
    if (factor.empty() || factor.find_first_not_of("0123456789.e+-") != std::string::npos)
        return false;
    for (auto& [can, q] : add)
        d.dispensed[can] += q;
    return true;
}

} // namespace

SIMLIB_EXPORT int _Dsp_Init(int a, int b)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("WDSP32SIM_LOG", "init " + std::to_string(a) + " " + std::to_string(b));
    return InjectedError("init");
}

SIMLIB_EXPORT int _Dsp_Quit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("WDSP32SIM_LOG", "quit");
    return 0;
}

SIMLIB_EXPORT int _Dsp(int id, const char* command)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string cmd = command ? command : "";
    g_record.Add("WDSP32SIM_LOG", std::to_string(id) + " " + cmd);
    Dispenser& d = Disp(id);
    int error = InjectedError(cmd);
    if (cmd == "/?")
        return error ? -1 : (d.caps & 0x0F) | (d.can ? 0x40 : 0) | (d.ready ? 0x80 : 0);
    if (error)
        return error;
    if (cmd == "/R" || cmd == "/I" || cmd == "/P" || cmd == "/M" || cmd == "/J")
        return 0;
    if (cmd.rfind("/D", 0) == 0)
        return Dispense(d, cmd) ? 0 : 2;
    if (cmd == "/A") {
        d.shelf = 0;
        return 0;
    }
    if (cmd == "/S0") {
        d.shelf = 1;
        return 9; // at the top
    }
    if (cmd == "/S1")
        return d.can ? 9 : 0;
    if (cmd.size() > 2 && cmd.rfind("/S", 0) == 0 && cmd.find_first_not_of("0123456789", 2) == std::string::npos)
        return 0;
    return 1; // unknown command
}

// ---- Control, for tests ----------------------------------------------------

// key "reset" (everything), or for dispenser `id`: "caps", "can", "ready".
SIMLIB_EXPORT int WdspSim_Set(const char* key, int id, int value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string k = key ? key : "";
    if (k == "reset") {
        g_disp.clear();
        g_errors.clear();
        std::lock_guard<std::mutex> r(g_record.mutex);
        g_record.lines.clear();
        return 0;
    }
    Dispenser& d = Disp(id);
    if (k == "caps")
        d.caps = value;
    else if (k == "can")
        d.can = value;
    else if (k == "ready")
        d.ready = value;
    else
        return 1;
    return 0;
}

// The code a command (by its start) answers from now on; 0 clears it. For
// "/?" any code makes it answer -1.
SIMLIB_EXPORT int WdspSim_Error(const char* commandStart, int code)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (code)
        g_errors[commandStart ? commandStart : ""] = code;
    else
        g_errors.erase(commandStart ? commandStart : "");
    return 0;
}

// Units dispensed from a canister of a dispenser so far.
SIMLIB_EXPORT long WdspSim_Dispensed(int id, int canister)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Disp(id).dispensed[canister];
}

// What was received, one "id command" (or "init a b", "quit") a line.
SIMLIB_EXPORT int WdspSim_Received(char* buf, int size)
{
    return g_record.Copy(buf, size);
}
