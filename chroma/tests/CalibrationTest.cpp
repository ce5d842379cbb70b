/*
 * Runs ovReadRegister and ovWriteRegister against the registry layer. The read tests put scaled
 * integers in place with Store and look at the records that come back; the write tests look at the
 * integers with Stored, and one of them also reads the records back. Gammas are stored times 1000
 * and chromaticities times 10000000. A record passed as null is left out of the call, and values
 * not found keep their defaults.
 */
#include "chroma/tests/RegistryFixture.h"

#include "chroma/Calibration.h"
#include "chroma/ChromaInternal.h"

#include "platform/registry.h"

#include <cmath>
#include <map>
#include <string>

namespace {

using plat::reg::Root;

// A failed assertion ends only this helper, not the test that called it.
void Store(const std::map<std::string, DWORD>& values)
{
    for (const auto& [name, v] : values)
        ASSERT_TRUE(plat::reg::SetDword(Root::LocalMachine, chroma::kCalibrationKey, name, v));
}

std::optional<DWORD> Stored(const char* name)
{
    return plat::reg::GetDword(Root::LocalMachine, chroma::kCalibrationKey, name);
}

const std::map<std::string, DWORD> kEbuProfile = {{"Xr", 6400000}, {"Yr", 3300000}, {"Xg", 2900000},
                                                  {"Yg", 6000000}, {"Xb", 1500000}, {"Yb", 600000},
                                                  {"Xw", 3127789}, {"Yw", 3291835}};

using CalibrationRead = RegistryTest;

// The answer 0 still comes with complete records, so a caller can go on with the defaults.
TEST_F(CalibrationRead, NoKeyGivesTheDefaults)
{
    MonitorProfile p{};
    GammaValues g{};
    EXPECT_EQ(ovReadRegister(&p, &g), 0);
    EXPECT_EQ(g.r, 1.0);
    EXPECT_EQ(g.b, 1.0);
    // HDTV (CCIR709) phosphors and the 6500 K white.
    EXPECT_EQ(p.xr, 0.64);
    EXPECT_EQ(p.xg, 0.3);
    EXPECT_EQ(p.yb, 0.06);
    EXPECT_EQ(p.xw, 0.3127789);
    EXPECT_EQ(p.yw, 0.3291835);
}

// A lone GammaR gives way to the common Gamma, while without one the missing green stays 1.0 and
// the answer is 0.
TEST_F(CalibrationRead, GammaCases)
{
    struct Case {
        const char* what;
        std::map<std::string, DWORD> values;
        double r, g, b;
        int result;
    } cases[] = {
        {"one channel and the common gamma", {{"GammaR", 2200}, {"Gamma", 1800}}, 1.8, 1.8, 1.8, 1},
        {"three channels", {{"GammaR", 2200}, {"GammaG", 2000}, {"GammaB", 1800}}, 2.2, 2.0, 1.8, 1},
        {"two channels, no common gamma", {{"GammaR", 2200}, {"GammaB", 2400}}, 2.2, 1.0, 2.4, 0},
        {"the common gamma only", {{"Gamma", 2500}}, 2.5, 2.5, 2.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values left by the previous row would otherwise fill this row's gaps.
        plat::reg::DeleteKey(Root::LocalMachine, chroma::kCalibrationKey);
        Store(c.values);
        GammaValues g{};
        EXPECT_EQ(ovReadRegister(nullptr, &g), c.result);
        EXPECT_DOUBLE_EQ(g.r, c.r);
        EXPECT_DOUBLE_EQ(g.g, c.g);
        EXPECT_DOUBLE_EQ(g.b, c.b);
    }
}

TEST_F(CalibrationRead, SevenOfEightChromaticities)
{
    auto values = kEbuProfile;
    values.erase("Yw");
    // 0.28 differs from the default 0.3, so it must have come from the store.
    values["Xg"] = 2800000;
    Store(values);
    MonitorProfile p{};
    EXPECT_EQ(ovReadRegister(&p, nullptr), 0);
    EXPECT_DOUBLE_EQ(p.xg, 0.28);
    EXPECT_DOUBLE_EQ(p.xw, 0.3127789);
    EXPECT_EQ(p.yw, 0.3291835); // the default stays
}

TEST_F(CalibrationRead, EverythingFound)
{
    auto values = kEbuProfile;
    values["GammaR"] = 1800;
    values["GammaG"] = 2200;
    values["GammaB"] = 2400;
    Store(values);
    MonitorProfile p{};
    GammaValues g{};
    EXPECT_EQ(ovReadRegister(&p, &g), 1);
    EXPECT_EQ(chroma::FindPhosphorSet(&p), 1); // EBU/ITU
    EXPECT_DOUBLE_EQ(g.g, 2.2);
    // With no record asked for, nothing can be missing.
    EXPECT_EQ(ovReadRegister(nullptr, nullptr), 1);
}

using CalibrationWrite = RegistryTest;

TEST_F(CalibrationWrite, StoredScaledAndTruncated)
{
    MonitorProfile p{};
    ovSetMonitor(&p, 0, 3);
    const GammaValues g{1.8, 2.2, 2.4};
    ASSERT_EQ(ovWriteRegister(&p, &g), 1);
    EXPECT_EQ(Stored("GammaR"), 1800u);
    EXPECT_EQ(Stored("GammaG"), 2200u);
    EXPECT_EQ(Stored("GammaB"), 2400u);
    EXPECT_EQ(Stored("Gamma"), 2133u); // the mean, truncated
    EXPECT_EQ(Stored("Xr"), 6300000u);
    EXPECT_EQ(Stored("Yb"), 770000u);
    EXPECT_EQ(Stored("Xw"), DWORD(0.2990912 * 10000000.0));

    MonitorProfile back{};
    GammaValues gb{};
    EXPECT_EQ(ovReadRegister(&back, &gb), 1);
    EXPECT_EQ(chroma::FindPhosphorSet(&back), 0);
    // Truncation can lose up to one stored unit, which is 1e-7 here.
    EXPECT_NEAR(back.yw, 0.3150251, 1e-7);
    EXPECT_DOUBLE_EQ(gb.b, 2.4);
}

TEST_F(CalibrationWrite, OnlyTheRecordsGiven)
{
    const GammaValues g{2.0, 2.0, 2.0};
    ASSERT_EQ(ovWriteRegister(nullptr, &g), 1);
    EXPECT_EQ(Stored("Gamma"), 2000u);
    EXPECT_FALSE(Stored("Xr").has_value());
}

// The 1.8 in negative could be stored on its own, so GammaR still at 2200 shows that a refusal
// leaves no part behind. The huge xw scales to 1e10, above the 32-bit limit of 4294967295, while
// the gammas passed with it are valid.
TEST_F(CalibrationWrite, ValueTheStoreCannotHoldLeavesItWhole)
{
    const GammaValues good{2.2, 2.2, 2.2};
    ASSERT_EQ(ovWriteRegister(nullptr, &good), 1);
    const GammaValues negative{1.8, -2.0, 2.0};
    const GammaValues nan{NAN, 2.0, 2.0};
    EXPECT_EQ(ovWriteRegister(nullptr, &negative), 0);
    EXPECT_EQ(ovWriteRegister(nullptr, &nan), 0);
    MonitorProfile huge{};
    ovSetMonitor(&huge, 6, 2);
    huge.xw = 1000.0; // beyond 32 bits once scaled
    EXPECT_EQ(ovWriteRegister(&huge, &good), 0);
    EXPECT_EQ(Stored("GammaR"), 2200u);
    EXPECT_FALSE(Stored("Xw").has_value());
}

} // namespace
