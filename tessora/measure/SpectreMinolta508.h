// The Minolta CM-508C: ASCII lines of comma-separated fields, commands ended
// by LF, replies ended by CR or LF, errors beginning with "ER".
#pragma once

#include "tessora/measure/SpectreInstrument.h"

class CSpectreMinolta508 : public CSpectre {
public:
    void SetDefaultSettings() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int ShowBanner() override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    int GetStoredCount() override;
    int ClearStored() override;
    std::string GetName() const override { return "Minolta CM-508C"; }

    // One command; TRUE when the instrument answered without error. Shows
    // text 177 (no reply) or text 176 (an "ER" reply) in a box without
    // caption.
    BOOL Transact(const std::string& command, std::string* reply, int timeoutSeconds);
};
