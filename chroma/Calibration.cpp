// The monitor calibration in the registry: one setting of the whole machine,
// shared by every program that draws colours.
#include "chroma/Calibration.h"
#include "chroma/ChromaInternal.h"

#include "platform/registry.h"

#include <cmath>
#include <optional>

namespace {

using plat::reg::Root;

constexpr double kGammaScale = 1000.0;
constexpr double kChromaScale = 10000000.0;

std::optional<DWORD> Read(const char* name)
{
    return plat::reg::GetDword(Root::LocalMachine, chroma::kCalibrationKey, name);
}

// The stored form truncates toward zero; a value it cannot hold (negative,
// not a number, too large) is refused rather than wrapped.
bool Scaled(double v, double scale, DWORD& out)
{
    const double s = v * scale;
    if (!(s >= 0.0) || s >= 4294967296.0)
        return false;
    out = static_cast<DWORD>(s);
    return true;
}

} // namespace

extern "C" {

int ovReadRegister(MonitorProfile* profile, GammaValues* gamma)
{
    if (gamma)
        gamma->r = gamma->g = gamma->b = 1.0;
    if (profile)
        ovSetMonitor(profile, 6, 2); // HDTV (CCIR709) phosphors, 6500 K
    if (!plat::reg::KeyExists(Root::LocalMachine, chroma::kCalibrationKey))
        return 0;
    int result = 1;
    if (gamma) {
        double* channel[3] = {&gamma->r, &gamma->g, &gamma->b};
        const char* names[3] = {"GammaR", "GammaG", "GammaB"};
        int found = 0;
        for (int i = 0; i < 3; ++i)
            if (auto v = Read(names[i])) {
                *channel[i] = *v * 0.001;
                ++found;
            }
        if (found < 3) {
            if (auto v = Read("Gamma"))
                gamma->r = gamma->g = gamma->b = *v * 0.001;
            else
                result = 0;
        }
    }
    if (profile) {
        double* value[8] = {&profile->xr, &profile->yr, &profile->xg, &profile->yg,
                            &profile->xb, &profile->yb, &profile->xw, &profile->yw};
        const char* names[8] = {"Xr", "Yr", "Xg", "Yg", "Xb", "Yb", "Xw", "Yw"};
        for (int i = 0; i < 8; ++i) {
            if (auto v = Read(names[i]))
                *value[i] = *v * 1e-7;
            else
                result = 0;
        }
    }
    return result;
}

int ovWriteRegister(const MonitorProfile* profile, const GammaValues* gamma)
{
    // Check every value first, so that a bad one leaves the stored
    // calibration whole.
    DWORD g[4] = {};
    if (gamma) {
        if (!Scaled(gamma->r, kGammaScale, g[0]) || !Scaled(gamma->g, kGammaScale, g[1]) ||
            !Scaled(gamma->b, kGammaScale, g[2]) ||
            !Scaled(gamma->r + gamma->g + gamma->b, 333.3333333333333, g[3]))
            return 0;
    }
    DWORD p[8] = {};
    if (profile) {
        const double v[8] = {profile->xr, profile->yr, profile->xg, profile->yg,
                             profile->xb, profile->yb, profile->xw, profile->yw};
        for (int i = 0; i < 8; ++i)
            if (!Scaled(v[i], kChromaScale, p[i]))
                return 0;
    }
    bool ok = true;
    auto write = [&ok](const char* name, DWORD value) {
        ok = plat::reg::SetDword(Root::LocalMachine, chroma::kCalibrationKey, name, value) && ok;
    };
    if (gamma) {
        write("GammaR", g[0]);
        write("GammaG", g[1]);
        write("GammaB", g[2]);
        write("Gamma", g[3]);
    }
    if (profile) {
        const char* names[8] = {"Xr", "Yr", "Xg", "Yg", "Xb", "Yb", "Xw", "Yw"};
        for (int i = 0; i < 8; ++i)
            write(names[i], p[i]);
    }
    return ok ? 1 : 0;
}

} // extern "C"
