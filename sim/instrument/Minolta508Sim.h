// The Minolta CM-508C: ASCII lines of comma-separated fields, commands ended
// by LF, replies "OK00,..." or "ERnn" ended by CR LF.
#pragma once

#include "sim/instrument/LineSim.h"

namespace sim {

class Minolta508Sim : public LineSim {
public:
    bool warn178 = false, warn179 = false; // the "STR" warning fields
    std::vector<std::string> display;      // "DSP" texts shown

protected:
    void Command(const std::string& command, const Output& out) override;

private:
    Spectrum31 last_{};
};

} // namespace sim
