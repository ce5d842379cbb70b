// The Match-Rite CF57 / CFS57: the X-Rite command form with XRITECF57.DAT,
// an indicator switched around calibration and measuring, new readings
// only.
#pragma once

#include "tessora/measure/SpectreXriteSP6x.h"

class CSpectreXriteCF57 : public CXriteSpectre {
public:
    void SetDefaultSettings() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    std::string GetName() const override { return "Match-Rite CF57 / CFS57"; }

    // 48 before a command, 0 after success, 16 after a failure.
    void SetIndicator(int mode);

protected:
    const char* MessageFileName() const override { return "XRITECF57.DAT"; }
};
