// Conversions between XYZ, CIELAB and LCh, and colour equality.
#include "chroma/ChromaInternal.h"

#include <cmath>

namespace {

constexpr double kEpsilon = 0.008856;
constexpr double kKappa = 903.3;
constexpr double k16over116 = 0.13793103448275862;
constexpr double k1over116 = 0.008620689655172414;
constexpr double kDegPerRad = 57.29577951307855;
constexpr double kRadPerDeg = 0.017453292519944444;
constexpr double kThird = 0.3333333333333333;

double LabF(double t)
{
    return t > kEpsilon ? std::pow(t, kThird) : 7.787 * t + k16over116;
}

} // namespace

namespace chroma {

bool IsNear(double a, double b)
{
    return std::floor(std::fabs(a - b) * 1000.0) == 0.0;
}

} // namespace chroma

extern "C" {

void ovLabToLCH(LabValue* lch, const LabValue* lab)
{
    if (!lch || !lab)
        return;
    const LabValue in = *lab;
    double h = std::atan2(in.b, in.a) * kDegPerRad;
    if (h < 0)
        h += 360.0;
    lch->L = in.L;
    lch->a = std::hypot(in.a, in.b);
    lch->b = h;
}

void ovLCHToLab(LabValue* lab, const LabValue* lch)
{
    if (!lab || !lch)
        return;
    const LabValue in = *lch;
    lab->L = in.L;
    lab->a = in.a * std::cos(in.b * kRadPerDeg);
    lab->b = in.a * std::sin(in.b * kRadPerDeg);
}

int ovIsLabEqual(const LabValue* a, const LabValue* b)
{
    if (!a || !b)
        return 0;
    // Values written with two decimals and 0.01 apart are different colours,
    // though their binary difference may fall a hair below 0.01.
    constexpr double kLimit = 0.01 - 1e-9;
    return std::fabs(a->L - b->L) < kLimit && std::fabs(a->a - b->a) < kLimit && std::fabs(a->b - b->b) < kLimit ? 1
                                                                                                                 : 0;
}

int ovIsLchEqual(const LabValue* a, const LabValue* b)
{
    return ovIsLabEqual(a, b);
}

void ovXYZToLab(LabValue* lab, const LabValue* xyz)
{
    if (!lab || !xyz)
        return;
    const double tx = xyz->L * (1.0 / chroma::kXn);
    const double ty = xyz->a / chroma::kYn;
    const double tz = xyz->b * (1.0 / chroma::kZn);
    const double fx = LabF(tx), fy = LabF(ty), fz = LabF(tz);
    lab->L = ty > kEpsilon ? 116.0 * fy - 16.0 : kKappa * ty;
    lab->a = 500.0 * (fx - fy);
    lab->b = 200.0 * (fy - fz);
}

void ovLabToXYZ(LabValue* xyz, const LabValue* lab)
{
    if (!xyz || !lab)
        return;
    const LabValue in = *lab;
    double fy = (in.L + 16.0) * k1over116;
    const double y = fy * fy * fy * 100.0;
    // Below L* -16 the cube root of a negative ratio: keep its sign rather
    // than the NaN of pow.
    fy = y >= 0 ? std::pow(y / 100.0, kThird) : std::cbrt(y / 100.0);
    const double fx = in.a * 0.002 + fy;
    const double fz = fy - in.b * 0.005;
    xyz->L = fx * fx * fx * chroma::kXn;
    xyz->a = y;
    xyz->b = fz * fz * fz * chroma::kZn;
}

} // extern "C"
