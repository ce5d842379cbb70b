/*
 * Converts colours through two functions looked up in a shared library. Both conversions go
 * through Bind, which loads the library at the first call and keeps the result, and both pass the
 * monitor values of modMain as they stand at that moment.
 */
#include "tessadmin/KitChroma.h"

#include "tessadmin/modMain.h"

#include "chroma/ovChroma.h"

#include "platform/paths.h"

#include <dlfcn.h>

namespace {

using RGBToLab = void (*)(LabValue*, uint32_t, const MonitorProfile*, const GammaValues*);
using LabToRGB = uint32_t (*)(const LabValue*, const MonitorProfile*, const GammaValues*, int*);

struct Binding {
    std::string path;
    void* lib = nullptr;
    RGBToLab rgbToLab = nullptr;
    LabToRGB labToRgb = nullptr;
    bool tried = false;
};

Binding& Bound()
{
    static Binding b;
    return b;
}

std::string& LibraryPath()
{
    static std::string path;
    return path;
}

// One attempt only: tried is set before loading, so a missing library is not searched for again at
// each colour. Each function pointer may be null on its own, hence the separate checks in the
// callers.
Binding& Bind()
{
    Binding& b = Bound();
    if (!b.tried) {
        b.tried = true;
        b.path = LibraryPath().empty() ? plat::ProgramDir() + "libovChroma.so" : LibraryPath();
        b.lib = dlopen(b.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (b.lib) {
            b.rgbToLab = reinterpret_cast<RGBToLab>(dlsym(b.lib, "ovRGBToLab"));
            b.labToRgb = reinterpret_cast<LabToRGB>(dlsym(b.lib, "ovLabToRGB"));
        }
    }
    return b;
}

MonitorProfile Profile()
{
    const double* m = modMain::CmsMonitor;
    return MonitorProfile{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
}

} // namespace

bool KitRGBToLab(uint32_t rgb, const double* gamma, double lab[3])
{
    lab[0] = lab[1] = lab[2] = 0;
    Binding& b = Bind();
    if (!b.rgbToLab)
        return false;
    const MonitorProfile profile = Profile();
    GammaValues g{};
    // One gamma value serves all three channels; without it the library gets a null pointer
    // instead of a structure of zeros.
    if (gamma)
        g = GammaValues{*gamma, *gamma, *gamma};
    LabValue out{0, 0, 0};
    b.rgbToLab(&out, rgb & 0xFFFFFF, &profile, gamma ? &g : nullptr);
    lab[0] = out.L;
    lab[1] = out.a;
    lab[2] = out.b;
    return true;
}

uint32_t KitLabToRGB(const double lab[3])
{
    Binding& b = Bind();
    if (!b.labToRgb)
        return 0;
    const MonitorProfile profile = Profile();
    const GammaValues g{modMain::CmsGamma[0], modMain::CmsGamma[1], modMain::CmsGamma[2]};
    const LabValue in{lab[0], lab[1], lab[2]};
    const uint32_t rgb = b.labToRgb(&in, &profile, &g, nullptr);
    // All bits set is the library's answer for a failed conversion and becomes black; white is
    // 0xFFFFFF and passes unchanged.
    return rgb == 0xFFFFFFFFu ? 0 : rgb & 0xFFFFFF;
}

// Clearing the binding also clears tried, so the next conversion loads from the new path.
void SetChromaLibrary(const std::string& path)
{
    LibraryPath() = path;
    Binding& b = Bound();
    b = Binding();
}
