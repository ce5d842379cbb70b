// libfluid32sim.so: the stand-in for the FLUID maker's library FLUID32.DLL,
// with its six entries. Results of 3000 and above are errors; one can be
// set per entry, and the bucket (can) reported missing for a number of
// answers. Settings come from the file named by FLUID32SIM_INI ([Sim]
// Bucket=0 keeps the can away, Initialize=3001, Dispense=3005 ...) and from
// the control entries the tests call; everything received is kept and
// appended to the file named by FLUID32SIM_LOG.
#include "sim/makerlibs/SimCommon.h"

#include <map>
#include <string>

namespace {

std::mutex g_mutex;
std::map<std::string, int> g_results;
int g_bucketMissing = 0; // answers without a can still to give
std::map<int, long> g_dispensed;
simlib::Record g_record;

std::string Exe(const char* exe)
{
    return std::string("\"") + (exe ? exe : "") + "\"";
}

int Result(const std::string& entry)
{
    auto s = simlib::ReadSettings("FLUID32SIM_INI");
    std::string key = entry;
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.count(key))
        return std::atoi(s[key].c_str());
    auto it = g_results.find(entry);
    return it == g_results.end() ? 0 : it->second;
}

} // namespace

SIMLIB_EXPORT int Initialize(int simulation, const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("FLUID32SIM_LOG", "Initialize " + std::to_string(simulation) + " " + Exe(exe));
    return Result("Initialize");
}

SIMLIB_EXPORT int CheckBucket(const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("FLUID32SIM_LOG", "CheckBucket " + Exe(exe));
    if (g_bucketMissing > 0) {
        --g_bucketMissing;
        return 0;
    }
    return simlib::SettingInt(simlib::ReadSettings("FLUID32SIM_INI"), "BUCKET", 1);
}

SIMLIB_EXPORT int Dispense(int count, int* canisters, int* amounts, const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string line = "Dispense " + std::to_string(count);
    for (int i = 0; i < count && canisters && amounts; ++i)
        line += " " + std::to_string(canisters[i]) + ":" + std::to_string(amounts[i]);
    g_record.Add("FLUID32SIM_LOG", line + " " + Exe(exe));
    int r = Result("Dispense");
    if (r < 3000)
        for (int i = 0; i < count && canisters && amounts; ++i)
            g_dispensed[canisters[i]] += amounts[i];
    return r;
}

SIMLIB_EXPORT int TurnToCanister(int canister, const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("FLUID32SIM_LOG", "TurnToCanister " + std::to_string(canister) + " " + Exe(exe));
    return Result("TurnToCanister");
}

SIMLIB_EXPORT int Stirring(int on, const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("FLUID32SIM_LOG", "Stirring " + std::to_string(on) + " " + Exe(exe));
    return Result("Stirring");
}

SIMLIB_EXPORT int ResetMachine(const char* exe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.Add("FLUID32SIM_LOG", "ResetMachine " + Exe(exe));
    return Result("ResetMachine");
}

// ---- Control, for tests ----------------------------------------------------

// What an entry answers from now on (0 success, 3000 and above an error);
// entry "reset" clears everything.
SIMLIB_EXPORT int FluidSim_Result(const char* entry, int result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string e = entry ? entry : "";
    if (e == "reset") {
        g_results.clear();
        g_bucketMissing = 0;
        g_dispensed.clear();
        std::lock_guard<std::mutex> r(g_record.mutex);
        g_record.lines.clear();
        return 0;
    }
    g_results[e] = result;
    return 0;
}

// The next `answers` bucket checks find no can.
SIMLIB_EXPORT int FluidSim_BucketMissing(int answers)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bucketMissing = answers;
    return 0;
}

SIMLIB_EXPORT long FluidSim_Dispensed(int canister)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_dispensed[canister];
}

SIMLIB_EXPORT int FluidSim_Received(char* buf, int size)
{
    return g_record.Copy(buf, size);
}
