#include "tessora/measure/SpectreRandom.h"

#include "tessora/measure/SpectreFactory.h"

#include <chrono>
#include <cmath>

// Seeded from the clock: each instrument made gives other curves.
TESSORA_REGISTER_SPECTRE("RANDOM", [] {
    return std::unique_ptr<CSpectre>(
        new CSpectreRandom(unsigned(std::chrono::steady_clock::now().time_since_epoch().count())));
});

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Rounds half away from zero; the product of two ints is exact here.
    return int(std::llround(static_cast<double>(static_cast<long long>(a) * b) / c));
}

CSpectreRandom::CSpectreRandom(unsigned seed) : m_state(seed)
{
    m_nBreak = MulDiv(Rand(), 32, 32767);
    if (m_nBreak == 32)
        m_nBreak = 31;
    m_nOffset = MulDiv(Rand(), 20, 32767) + 5;
    m_nAmplitude = MulDiv(Rand(), 40, 32767) + 30;
}

int CSpectreRandom::Rand()
{
    // The classic linear congruential generator of the C library.
    m_state = m_state * 214013u + 2531011u;
    return int((m_state >> 16) & 0x7FFF);
}

int CSpectreRandom::Open(BOOL)
{
    return 0;
}
int CSpectreRandom::Identify(BOOL)
{
    return 0;
}
int CSpectreRandom::Calibrate()
{
    return 0;
}
int CSpectreRandom::Configure(int)
{
    return 0;
}

int CSpectreRandom::Measure(SPECTRE* spectre, int, char*, char*)
{
    if (!spectre)
        return 0;
    const double h = 1.570796327;
    const int b = m_nBreak, o = m_nOffset, a = m_nAmplitude;
    double values[32];
    for (int i = 0; i < 32; ++i) {
        const int e = MulDiv(Rand(), 2, 32767);
        int v;
        if (i < b)
            v = e + o + int(a * std::sin(i * h / b));
        else
            v = e + o + int(a * std::sin((i - b) * h / (32 - b) + h));
        values[i] = v;
    }
    FillValues(spectre, values, 31);
    return 0;
}
