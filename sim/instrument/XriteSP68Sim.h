// The X-Rite SP68 / SP88: commands ended by LF, replies ending with a line
// "OK", a two-digit hexadecimal status, four characters and CR LF. Display
// commands ("101s") take the next line as their text. Pushes a reading as
// numbers between white space.
#pragma once

#include "sim/instrument/LineSim.h"

namespace sim {

class XriteSP68Sim : public LineSim {
public:
    bool identifyWarning = false;     // "me" answers 04
    bool calibrationRequired = false; // "ys" says so
    std::vector<std::string> display; // display lines written
    bool calibrated = false;

protected:
    void Command(const std::string& command, const Output& out) override;
    std::string PushText() override;

private:
    void Answer(const std::string& body, const Output& out);
    Spectrum31 last_{};
    std::string displayLine_; // a display command waiting for its text
};

} // namespace sim
