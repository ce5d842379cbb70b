// The calculation forms without a display: each calculation runs on the
// calling thread and nothing is shown. For tools, benchmarks and tests that
// run whole jobs in one process.
#pragma once

#include "matchcalc/JobDriver.h"

#include <string>
#include <vector>

class DirectForms : public CalcForms {
public:
    int RunFirstImitCalculation(TSCalRic* pack, sProdotto* product, std::int16_t limitFlag) override;
    void RunCorrezioneCalculation(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume) override;
    void PostUserEvent(int n) override { Posted.push_back(n); }
    void Message(const std::string& text, const std::string&) override { Messages.push_back(text); }
    void Note(const std::string& text) override { Messages.push_back(text); }

    std::vector<int> Posted;
    std::vector<std::string> Messages;
    // Candidates ranked by the last first match.
    size_t Candidates = 0;
};
