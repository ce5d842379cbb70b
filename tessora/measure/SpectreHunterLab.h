// The HunterLab MiniScan: a wake-up byte before every command, framed
// commands, fixed-length replies after an acknowledgement character.
#pragma once

#include "tessora/measure/SpectreInstrument.h"

class CSpectreHunterLab : public CSpectre {
public:
    void SetDefaultSettings() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    int GetStoredCount() override;
    int ClearStored() override;
    std::string GetName() const override { return "HunterLab MiniScan"; }

    // Wakes the instrument, sends the frame and collects `length`
    // characters after the acknowledgement (none when length is 0 or no
    // reply is wanted). Silent; TRUE on success.
    BOOL Exchange(char letter, const std::string& data, std::string* reply, size_t length, int timeoutSeconds);

private:
    // What came behind the last exchange's reply in the same poll.
    std::string m_strBehind;
};
