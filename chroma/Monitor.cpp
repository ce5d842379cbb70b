// The monitor model: phosphors, white point and gamma; screen colours.
#include "chroma/ChromaInternal.h"

#include <algorithm>
#include <cmath>

namespace chroma {

// The first table entry whose six coordinates all match within IsNear's tolerance wins; the white
// point plays no part. -1 means a null profile or no match.
int FindPhosphorSet(const MonitorProfile* p)
{
    if (!p)
        return -1;
    for (size_t i = 0; i < kPhosphorSets.size(); ++i) {
        const PhosphorSet& s = kPhosphorSets[i];
        if (IsNear(s.xr, p->xr) && IsNear(s.yr, p->yr) && IsNear(s.xg, p->xg) && IsNear(s.yg, p->yg) &&
            IsNear(s.xb, p->xb) && IsNear(s.yb, p->yb))
            return static_cast<int>(i);
    }
    return -1;
}

// Finds how strongly each phosphor must shine so that red = green = blue = 1 gives the white with
// Y = 100, then keeps that matrix and its inverse. model may be partly written when the answer is
// false, so it must not be used then.
bool BuildRgbModel(const MonitorProfile& p, RgbModel& model)
{
    // No white to scale to (and no division by zero).
    if (!(p.yw != 0.0) || !std::isfinite(p.xw) || !std::isfinite(p.yw))
        return false;
    // Each column holds one phosphor's x, y and z = 1 - x - y.
    const double m[9] = {p.xr, p.xg, p.xb, p.yr, p.yg, p.yb, 1 - p.xr - p.yr, 1 - p.xg - p.yg, 1 - p.xb - p.yb};
    // The white scaled to Y = 100: x 0.3127789 and y 0.3291835 give about X 95.02 and Z 108.77.
    const double w[3] = {100.0 * p.xw / p.yw, 100.0, 100.0 * (1 - p.xw - p.yw) / p.yw};
    double mInv[9];
    if (!MatInverse(mInv, m, 3, 3))
        return false;
    double s[3];
    MatMultiply(s, mInv, 3, 3, w, 1, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            model.toXyz[i * 3 + j] = m[i * 3 + j] * s[j];
    if (!MatInverse(model.fromXyz, model.toXyz, 3, 3))
        return false;
    // Nearly singular or NaN phosphors can pass MatInverse's test for an exact 0 and are caught
    // here.
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(model.toXyz[i]) || !std::isfinite(model.fromXyz[i]))
            return false;
    return true;
}

// Changes c in place. outOfGamut is set but not cleared here, so the caller clears it first; a
// null gamma leaves the channels linear.
uint32_t LinearToScreen(double c[3], const GammaValues* gamma, int* outOfGamut)
{
    // Dividing all three by the largest keeps their ratio: 2, 1, 0.5 becomes 1, 0.5, 0.25.
    const double top = std::max({c[0], c[1], c[2]});
    if (top > 1.0) {
        c[0] /= top;
        c[1] /= top;
        c[2] /= top;
        if (outOfGamut)
            *outOfGamut = 1;
    }
    // Negatives must go before the gamma step, as pow gives NaN for a negative base with a
    // fractional exponent.
    for (int i = 0; i < 3; ++i)
        if (!(c[i] >= 0.0)) { // NaN too
            c[i] = 0.0;
            if (outOfGamut)
                *outOfGamut = 1;
        }
    if (gamma) {
        c[0] = std::pow(c[0], 1.0 / gamma->r);
        c[1] = std::pow(c[1], 1.0 / gamma->g);
        c[2] = std::pow(c[2], 1.0 / gamma->b);
    }
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        // A gamma of 0 or below would lead outside 0..1; the byte must not.
        const double v = c[i] >= 0.0 ? std::min(c[i], 1.0) : 0.0;
        // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128 and 1.0 stays at 255. Red lands
        // in the low byte, and the top byte remains 0.
        out |= static_cast<uint32_t>(static_cast<int>(v * 255.0 + 0.5)) << (8 * i);
    }
    return out;
}

} // namespace chroma

namespace {

void Apply(const double* m, const LabValue& xyz, double out[3])
{
    out[0] = m[0] * xyz.L + m[1] * xyz.a + m[2] * xyz.b;
    out[1] = m[3] * xyz.L + m[4] * xyz.a + m[5] * xyz.b;
    out[2] = m[6] * xyz.L + m[7] * xyz.a + m[8] * xyz.b;
}

// Without a usable model the answer is black with the flag set, since 0 alone is also a valid
// colour.
uint32_t XyzToScreen(const LabValue& xyz, const MonitorProfile* profile, const GammaValues* gamma, int* outOfGamut)
{
    chroma::RgbModel model;
    if (!profile || !chroma::BuildRgbModel(*profile, model)) {
        if (outOfGamut)
            *outOfGamut = 1;
        return 0;
    }
    double c[3];
    Apply(model.fromXyz, xyz, c);
    return chroma::LinearToScreen(c, gamma, outOfGamut);
}

} // namespace

extern "C" {

void ovSetMonitor(MonitorProfile* profile, int phosphorSet, int whitePoint)
{
    if (!profile)
        return;
    // An index outside its table refuses the whole call.
    if (phosphorSet != -1 && (phosphorSet < 0 || phosphorSet >= OV_PHOSPHOR_SETS))
        return;
    if (whitePoint != -1 && (whitePoint < 0 || whitePoint >= OV_WHITE_POINTS))
        return;
    // Both indices were checked above, so a bad white point cannot leave new phosphors behind.
    if (phosphorSet != -1) {
        const chroma::PhosphorSet& s = chroma::kPhosphorSets[phosphorSet];
        profile->xr = s.xr;
        profile->yr = s.yr;
        profile->xg = s.xg;
        profile->yg = s.yg;
        profile->xb = s.xb;
        profile->yb = s.yb;
    }
    if (whitePoint != -1) {
        profile->xw = chroma::kWhitePoints[whitePoint].xw;
        profile->yw = chroma::kWhitePoints[whitePoint].yw;
    }
}

// The negated range test also refuses NaN. For 6500 K u is 0.15385, which gives x about 0.3128 and
// y about 0.3292.
int ovTemp2WhitePoint(double* xy, double kelvin)
{
    if (!xy || !(kelvin >= 4000.0 && kelvin <= 25000.0))
        return 0;
    const double u = 1000.0 / kelvin;
    // CIE daylight locus: the first branch runs up to and including 7000 K.
    const double x = kelvin <= 7000.0 ? -4.607 * u * u * u + 2.9678 * u * u + 0.09911 * u + 0.244063
                                      : -2.0064 * u * u * u + 1.9018 * u * u + 0.24748 * u + 0.23704;
    xy[0] = x;
    xy[1] = x * (2.87 - 3.0 * x) - 0.275;
    return 1;
}

double ovWhitePoint2Temp(const double* xy)
{
    if (!xy)
        return 0;
    // Tries the temperatures upwards and returns the first within tolerance in both x and y.
    for (int t = 5000; t <= 9400; t += 100) {
        double p[2];
        ovTemp2WhitePoint(p, t);
        if (chroma::IsNear(p[0], xy[0]) && chroma::IsNear(p[1], xy[1]))
            return t;
    }
    return 0;
}

uint32_t ovLabToRGB(const LabValue* lab, const MonitorProfile* profile, const GammaValues* gamma, int* outOfGamut)
{
    if (outOfGamut)
        *outOfGamut = 0;
    if (!lab) {
        if (outOfGamut)
            *outOfGamut = 1;
        return 0;
    }
    LabValue xyz;
    ovLabToXYZ(&xyz, lab);
    return XyzToScreen(xyz, profile, gamma, outOfGamut);
}

uint32_t ovXYZToRGB(const LabValue* xyz, const MonitorProfile* profile, const GammaValues* gamma, int* outOfGamut)
{
    if (outOfGamut)
        *outOfGamut = 0;
    if (!xyz) {
        if (outOfGamut)
            *outOfGamut = 1;
        return 0;
    }
    return XyzToScreen(*xyz, profile, gamma, outOfGamut);
}

// Builds the model once for the whole list. A count of 0 succeeds given a usable profile, even
// with null arrays; colours out of gamut are adjusted without a report.
int ovLabListToRGB(int count, const LabValue* labs, uint32_t* rgbs, const MonitorProfile* profile,
                   const GammaValues* gamma)
{
    if (count < 0 || !profile || (count > 0 && (!labs || !rgbs)))
        return 0;
    chroma::RgbModel model;
    if (!chroma::BuildRgbModel(*profile, model))
        return 0;
    for (int i = 0; i < count; ++i) {
        LabValue xyz;
        ovLabToXYZ(&xyz, &labs[i]);
        double c[3];
        Apply(model.fromXyz, xyz, c);
        // Tested before LinearToScreen, which would turn NaN into 0. The marker cannot be a
        // colour, as those have a top byte of 0.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
            rgbs[i] = 0xFFFFFFFFu;
            continue;
        }
        rgbs[i] = chroma::LinearToScreen(c, gamma, nullptr);
    }
    return 1;
}

void ovRGBToLab(LabValue* lab, uint32_t rgb, const MonitorProfile* profile, const GammaValues* gamma)
{
    if (!lab)
        return;
    chroma::RgbModel model;
    if (!profile || !chroma::BuildRgbModel(*profile, model)) {
        // No model to go through: black rather than the NaN of a singular one.
        lab->L = lab->a = lab->b = 0;
        return;
    }
    // Bytes to 0..1: the constant is 1 / 255, and the top byte is ignored.
    double c[3] = {(rgb & 0xFF) * 0.00392156862745098, ((rgb >> 8) & 0xFF) * 0.00392156862745098,
                   ((rgb >> 16) & 0xFF) * 0.00392156862745098};
    if (gamma) {
        // Each channel with its own gamma.
        c[0] = std::pow(c[0], gamma->r);
        c[1] = std::pow(c[1], gamma->g);
        c[2] = std::pow(c[2], gamma->b);
    }
    // The matrix works on linear light, so the gamma must already be undone here.
    const double* n = model.toXyz;
    const LabValue xyz = {n[0] * c[0] + n[1] * c[1] + n[2] * c[2], n[3] * c[0] + n[4] * c[1] + n[5] * c[2],
                          n[6] * c[0] + n[7] * c[1] + n[8] * c[2]};
    ovXYZToLab(lab, &xyz);
}

} // extern "C"
