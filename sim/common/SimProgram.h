// The program around a simulator: reads --com N (and the program's own
// options), maps COMN to the pseudo-terminal so a program configured on
// COMN reaches the simulator, prints the terminal's path, hands the lines
// typed at the console to the program, and ends on SIGINT or SIGTERM.
#pragma once

#include <functional>
#include <string>

namespace sim {

class SimProgram {
public:
    // Reads one option of the program's own at argv[i] (moving i past a
    // value it takes); false when it is not one.
    using Option = std::function<bool(int argc, char** argv, int& i)>;
    using Console = std::function<void(const std::string& line)>;
    // A command typed at the console; false when it is not one.
    using Command = std::function<bool(const std::string& line)>;

    explicit SimProgram(const char* name) : name_(name) {}
    // False after printing the usage (`options` lists the program's own)
    // for an argument that is not known.
    bool ParseArgs(int argc, char** argv, const char* options = "", const Option& option = {});
    int Com() const { return com_; }
    // The server could not start: reports it and gives the exit code.
    int StartFailed(const std::string& error) const;
    // The server runs on `path`: serves until stopped, then gives the exit
    // code. Without a console, standard input is left alone.
    int Serve(const std::string& path, const Console& console = {}) const;
    // The same with console commands: each one taken is echoed, anything
    // else answered with `help`.
    int ServeCommands(const std::string& path, const Command& command, const char* help) const;

private:
    const char* name_;
    int com_ = 0;
};

} // namespace sim
