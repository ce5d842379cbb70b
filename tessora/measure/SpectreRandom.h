// The simulated instrument: no port, every operation succeeds at once, each
// reading is a smooth single-humped curve drawn at construction with a
// little noise per reading.
#pragma once

#include "tessora/measure/SpectreInstrument.h"

#include <cstdint>

class CSpectreRandom : public CSpectre {
public:
    // The generator (values 0 to 32767) starts from `seed`.
    explicit CSpectreRandom(unsigned seed = 1);

    int Open(BOOL overlapped) override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    std::string GetName() const override { return "(demo)"; }

    int m_nBreak = 0, m_nOffset = 0, m_nAmplitude = 0;

private:
    int Rand();
    std::uint32_t m_state;
};

// a * b / c rounded to the nearest integer, as the system's MulDiv.
int MulDiv(int a, int b, int c);
