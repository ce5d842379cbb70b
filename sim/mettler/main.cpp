// sim_mettler: serves a simulated Mettler-Toledo balance on a pseudo-terminal
// and prints the terminal's path. With --com N it also maps COMN to that
// path. The pan is driven from the console, one line each:
//   w GRAMS   put this load on the pan (settled)
//   move      the load is moving (dynamic readings) until the next "w"
//   over / under / ok   overload, underload, back to normal
// and faults for the next command (see MettlerSim::Fault):
//   late MS   its answer MS milliseconds late
//   twice MS  its answer twice, the copy MS milliseconds after
//   stray TEXT  TEXT sent ahead of the answer ("\r\n" and "\x11" understood)
//   noend     its answer without CR LF
#include "sim/common/SimProgram.h"
#include "sim/mettler/MettlerSim.h"

#include <cctype>
#include <sstream>
#include <string>

namespace {
// "\r", "\n" and "\xHH" typed at the console.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'r' || text[i + 1] == 'n') {
            out += text[++i] == 'r' ? '\r' : '\n';
        } else if (text[i + 1] == 'x' && i + 3 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Console(sim::MettlerSim& device, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "w") {
        double g = 0;
        in >> g;
        device.SetLoad(g);
        device.SetSettled(true);
    } else if (word == "move") {
        device.SetSettled(false);
    } else if (word == "over" || word == "under" || word == "ok") {
        device.SetOverload(word == "over");
        device.SetUnderload(word == "under");
    } else if (word == "late" || word == "twice") {
        long ms = -1;
        in >> ms;
        if (ms < 0)
            return false;
        sim::MettlerSim::Fault f;
        (word == "late" ? f.delay : f.again) = ms;
        device.PlantFault(f);
    } else if (word == "stray") {
        std::string text;
        std::getline(in >> std::ws, text);
        device.PlantFault({.stray = Unescape(text)});
    } else if (word == "noend") {
        device.PlantFault({.noLineEnd = true});
    } else if (!word.empty()) {
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    sim::SimProgram program("sim_mettler");
    if (!program.ParseArgs(argc, argv))
        return 2;
    auto device = std::make_shared<sim::MettlerSim>();
    sim::MettlerPty server(device);
    std::string error;
    if (!server.Start(&error))
        return program.StartFailed(error);
    const int code = program.ServeCommands(
        server.Path(), [&device](const std::string& line) { return Console(*device, line); },
        "w GRAMS | move | over | under | ok | late MS | twice MS | stray TEXT | noend");
    server.Stop();
    return code;
}
