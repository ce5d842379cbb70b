/*
 * Turns command lines into a body and a status line, with Answer building the usual reply and
 * taking the pending error. "m" and the stored-sample command fill last_, and "1ms" or "2ms" send
 * it. displayLine_ carries state from one call to the next, so a display command gets no reply
 * until its text has arrived.
 */
#include "sim/instrument/XriteSP68Sim.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

void XriteSP68Sim::Answer(const std::string& body, const Output& out)
{
    char st[32];
    // Code 0x21 gives an empty line, then "OK210000". The command has already run by now, so "m"
    // still measures and "FFgc" still clears when the reply reports an error.
    const int e = TakeError();
    std::snprintf(st, sizeof st, "OK%02X0000\r\n", e & 0xFF);
    Reply((e ? std::string("\r\n") : body + "\r\n") + st, out);
}

void XriteSP68Sim::Command(const std::string& cmd, const Output& out)
{
    // Must come before the command tests: the text is taken as it stands, even if it reads "xg".
    if (!displayLine_.empty()) {
        display.push_back(cmd);
        displayLine_.clear();
        Answer("", out);
        return;
    }
    char buf[64];
    if (cmd == "xc") {
        Answer("", out);
    } else if (cmd == "xg") {
        std::string text;
        for (unsigned c : faults.errorList) {
            std::snprintf(buf, sizeof buf, "%02X\r\n", c);
            text += buf;
        }
        faults.errorList.clear();
        Reply(text + "OK000000\r\n", out);
    } else if (cmd == "me") {
        Answer(identifyWarning ? "M04 SP68" : "M00 SP68", out);
    } else if (cmd == "ys") {
        Answer(calibrationRequired ? "CALIBRATION REQUIRED" : "READY", out);
    } else if (cmd == "yw") {
        calibrated = true;
        Answer("", out);
    } else if (cmd == "01sv" || cmd == "211sp" || cmd == "0008211so" || cmd == "10001ss" || cmd == "20001ss" ||
               cmd == "04sa" || cmd == "0z" || cmd == "1z") {
        Answer("", out);
    } else if (cmd.size() == 4 && cmd[1] == '0' && cmd[2] == '1' && cmd[3] == 's') {
        displayLine_ = cmd; // its text follows on the next line
    } else if (cmd == "m") {
        last_ = Measure();
        Answer("", out);
    } else if (cmd == "1ms" || cmd == "2ms") {
        Reply(JoinValues(last_, "\r\n", "%.2f", readingValues) + "\r\nOK000000\r\n", out);
    } else if (cmd.size() == 5 && cmd.compare(3, 2, "oo") == 0) {
        // Three hexadecimal digits, counting from 1: "00Aoo" gives 10 and reads samples[9].
        const long k = std::strtol(cmd.substr(0, 3).c_str(), nullptr, 16);
        if (k < 1 || size_t(k) > samples.size()) {
            Reply("\r\nOK210000\r\n", out);
            return;
        }
        last_ = samples[size_t(k - 1)].values;
        Answer("", out);
    } else if (cmd == "gt") {
        std::snprintf(buf, sizeof buf, "%zu", samples.size());
        Answer(buf, out);
    } else if (cmd == "FFgc") {
        samples.clear();
        Answer("", out);
    } else {
        Reply("\r\nOK010000\r\n", out); // unknown command
    }
}

std::string XriteSP68Sim::PushText()
{
    // A push measures anew and leaves last_ alone, so "1ms" still sends the earlier reading.
    return "\r\n" + JoinValues(Measure(), " ") + "\r\n";
}

} // namespace sim
