// The X-Rite SP52 / SP60 / SP61 / SP62 / SP64 and the Match-Rite CF57: ASCII
// commands ended by CR LF, replies ended by a status of two hexadecimal
// digits in angle brackets, the "XE" error list. The SP6x keeps stored
// samples and pushes readings (a plain line, or a "SAMPLE:" record).
#pragma once

#include "sim/instrument/LineSim.h"

namespace sim {

// The reply form both share.
class XriteFormSim : public LineSim {
protected:
    // body, then "<SS>" CR LF; a planted error replaces the body.
    void Answer(const std::string& body, const Output& out);
    // "XE": the planted error list, one code a line, then "<00>".
    void ErrorList(const Output& out);
};

class XriteSP6xSim : public XriteFormSim {
public:
    // "SP52", "SP60", "SP61", "SP62", "SP64", or any other text.
    explicit XriteSP6xSim(std::string model = "SP62");
    int batteryState = 2;     // "04BA" answer
    bool pushRecords = false; // pushes "SAMPLE:" records, not plain lines
    std::string Model() const { return model_; }

protected:
    void Command(const std::string& command, const Output& out) override;
    std::string PushText() override;

private:
    std::string model_;
    Spectrum31 last_{};
    int pushed_ = 0;
};

class XriteCF57Sim : public XriteFormSim {
public:
    bool statusOnlyReading = false;     // "M" gives only the status: ask "1SR"
    std::vector<std::string> indicator; // the indicator commands, in order

protected:
    void Command(const std::string& command, const Output& out) override;

private:
    Spectrum31 last_{};
};

} // namespace sim
