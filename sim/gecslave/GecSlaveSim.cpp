#include "sim/gecslave/GecSlaveSim.h"

#include "tessora/machines/GecSlaveFiles.h"

#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace sim {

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
        code = 2;
    } else {
        std::ifstream in(folder + "FORMULA.GEC", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        gecslave::FormulaInput f;
        std::string why;
        if (!in || !gecslave::ParseFormula(ss.str(), f, why)) {
            record = "BAD " + (in ? why : std::string("no FORMULA.GEC"));
            code = 2;
        } else {
            record = "OK " + f.colour;
            for (const auto& g : f.groups)
                record += " " + g.code + "=" + std::to_string(g.amount);
            record += " base " + f.base + " " + std::to_string(f.baseQuantity);
        }
    }
    if (FILE* out = std::fopen((folder + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(out, "%s\n", record.c_str());
        std::fclose(out);
    }
    if (hang > 0)
        std::this_thread::sleep_for(std::chrono::seconds(hang));
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    return code;
}

} // namespace sim
