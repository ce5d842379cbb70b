// Small fixtures shared by the engine tests: weighting tables with known
// white points, spectra of a chosen CIELAB colour, colorant packs.
#pragma once

#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math/colmath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

namespace mtest {

using Spectrum = std::array<double, kMathMaxWl>;

// D65 white point (2° observer), the usual published figures.
constexpr double kXn = 95.047, kYn = 100.0, kZn = 108.883;

// A table whose X, Y and Z each see a single wavelength (0, 1, 2), so that a
// spectrum dials any tristimulus values directly; white point D65.
inline IlluminantTable PointTable()
{
    IlluminantTable t;
    t.WX[0] = kXn;
    t.WY[1] = kYn;
    t.WZ[2] = kZn;
    t.SumX = kXn;
    t.SumY = kYn;
    t.SumZ = kZn;
    return t;
}

// A spectrum with tristimulus values X, Y, Z under PointTable().
inline Spectrum SpectrumForXYZ(double X, double Y, double Z)
{
    Spectrum s;
    s.fill(50.0);
    s[0] = 100.0 * X / kXn;
    s[1] = 100.0 * Y / kYn;
    s[2] = 100.0 * Z / kZn;
    return s;
}

// Textbook CIELAB inverse (CIE 1976, L* above 8).
inline Spectrum SpectrumForLab(double L, double a, double b)
{
    auto finv = [](double f) {
        const double t = f * f * f;
        return t > 0.008856 ? t : (f - 16.0 / 116.0) / 7.787;
    };
    const double fy = (L + 16.0) / 116.0;
    return SpectrumForXYZ(kXn * finv(fy + a / 500.0), kYn * finv(fy), kZn * finv(fy - b / 200.0));
}

// A broad, smooth table over the current range (three bell curves), for the
// tests that need every wavelength to count.
inline IlluminantTable SmoothTable(double shift = 0.0)
{
    IlluminantTable t;
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w) {
        const double nm = MathInizio + w * MathPasso;
        auto bell = [&](double mu, double sigma, double h) {
            return h * std::exp(-0.5 * std::pow((nm - mu - shift) / sigma, 2));
        };
        t.WX[w] = bell(600, 40, 10) + bell(445, 20, 3.5);
        t.WY[w] = bell(555, 45, 10);
        t.WZ[w] = bell(450, 25, 17);
        t.SumX += t.WX[w];
        t.SumY += t.WY[w];
        t.SumZ += t.WZ[w];
    }
    return t;
}

// A fresh folder under the test's temporary directory.
inline std::filesystem::path TempFolder(const std::string& name)
{
    auto dir = std::filesystem::path(::testing::TempDir()) / ("matchcalc_math_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Restores the engine's range after a test that changed it.
struct RangeGuard {
    int16_t s = MathInizio, e = MathFine, p = MathPasso;
    ~RangeGuard() { InitMathLib(s, e, p); }
};

} // namespace mtest
