// The shared library as its callers load it: by name, only its own functions.
#include "chroma/ovChroma.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SharedLibrary, ExportsOnlyItsFunctions)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string path = std::string(bin) + "/libovChroma.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"ovLabToLCH", "ovLCHToLab", "ovIsLabEqual", "ovIsLchEqual", "ovXYZToLab", "ovLabToXYZ", "ovSpectreToXYZ",
          "ovSpectreToXYZ2deg", "ovSpectreTo3Stim", "ovSpectrumToLab", "ovSetMonitor", "ovTemp2WhitePoint",
          "ovWhitePoint2Temp", "ovLabToRGB", "ovXYZToRGB", "ovLabListToRGB", "ovRGBToLab", "ovReadRegister",
          "ovWriteRegister", "ovShowGammaDlg", "MatMultiply", "MatTranspose", "MatMinor", "MatDeterminant",
          "MatInverse"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Internal helpers and the platform layer linked in stay inside.
    for (const char* name : {"_ZN6chroma6IsNearEdd", "_ZN6chroma15FindPhosphorSetEPK14MonitorProfile",
                             "_ZN4plat3reg8GetDwordENS0_4RootERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES9_"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;

    // Called through its own type: any other is undefined.
    auto f = reinterpret_cast<decltype(&ovLabToXYZ)>(dlsym(lib, "ovLabToXYZ"));
    ASSERT_NE(f, nullptr);
    const LabValue lab{100, 0, 0};
    LabValue xyz{};
    f(&xyz, &lab);
    EXPECT_NEAR(xyz.a, 100.0, 1e-9); // Y
    dlclose(lib);
}

} // namespace
