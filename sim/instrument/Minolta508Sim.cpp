/*
 * Answers each command line with one reply line, found by a chain of exact and prefix tests. A
 * pending error takes the place of the reply, and the command is then not carried out. MES and TDR
 * both leave their values in last_, which "&" sends again without measuring.
 */
#include "sim/instrument/Minolta508Sim.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

void Minolta508Sim::Command(const std::string& cmd, const Output& out)
{
    if (const int e = TakeError()) {
        char buf[16];
        // Keeps the code to two digits, so 117 goes out as "ER17".
        std::snprintf(buf, sizeof buf, "ER%02d\r\n", e % 100);
        Reply(buf, out);
        return;
    }
    const std::string ok = "OK00";
    char buf[160];
    if (cmd == "IDR") {
        Reply(ok + ",CM-508c,1.10\r\n", out);
    } else if (cmd == "STR") {
        std::snprintf(buf, sizeof buf, ",0,%d,%d,0,0,0,%zu\r\n", warn178 ? 1 : 0, warn179 ? 1 : 0, samples.size());
        Reply(ok + buf, out);
    } else if (cmd == "CAL" || cmd.rfind("CPS,", 0) == 0) {
        Reply(ok + "\r\n", out);
    } else if (cmd == "CPR") {
        Reply(ok + ",1,0,8.00,3.00,0,0,1,2,0,1,0,2,1\r\n", out);
    } else if (cmd.rfind("DSP,", 0) == 0) {
        display.push_back(cmd.substr(4));
        Reply(ok + "\r\n", out);
    } else if (cmd == "MES") {
        last_ = Measure();
        Reply(ok + "," + JoinValues(last_, ",") + "\r\n", out);
    } else if (cmd.rfind("TDR,", 0) == 0) {
        // Samples count from 1, so "TDR,1" reads samples[0]. Text without digits parses as 0 and
        // gets ER17, like a number past the end; last_ then keeps its earlier values.
        const long k = std::strtol(cmd.c_str() + 4, nullptr, 10);
        if (k < 1 || size_t(k) > samples.size()) {
            Reply("ER17\r\n", out);
            return;
        }
        const StoredSample& s = samples[size_t(k - 1)];
        last_ = s.values;
        std::snprintf(buf, sizeof buf, ",%ld,%s,%04d/%02d/%02d %02d:%02d\r\n", k, s.name.c_str(), s.year, s.month,
                      s.day, s.hour, s.minute);
        Reply(ok + buf, out);
    } else if (cmd == "&") {
        Reply(ok + "," + JoinValues(last_, ",") + "\r\n", out);
    } else if (cmd == "TAD") {
        samples.clear();
        Reply(ok + "\r\n", out);
    } else {
        Reply("ER01\r\n", out);
    }
}

} // namespace sim
