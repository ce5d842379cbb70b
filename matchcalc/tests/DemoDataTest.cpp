// The demo calculator folder: its illuminant tables load in the engine and
// its colour file holds the demo colorants' own K and S spectra.
#include "matchcalc/Math/colmath.h"
#include "matchcalc/tests/TestFolder.h"

#include <cstdlib>
#include <sstream>

namespace {

fs::path Demo()
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    return fs::path(src ? src : ".") / "data/demo/MCALC";
}

} // namespace

TEST(DemoCalculatorFolder, IlluminantTablesGiveTheWhitePoints)
{
    struct Case {
        std::int16_t step, observer;
        double xn, zn;   // D65 white point
        double axn, azn; // illuminant A white point
    } cases[] = {
        {10, 0, 94.81, 107.30, 111.14, 35.20}, // 10 degrees
        {20, 0, 94.81, 107.30, 111.14, 35.20},
        {10, 1, 95.05, 108.88, 109.85, 35.58}, // 2 degrees
    };
    for (const Case& c : cases) {
        ASSERT_EQ(InitMathLib(400, 700, c.step), 0);
        std::int16_t count = 0;
        IlluminantTable* tables[kMathMaxIllum] = {};
        const std::int16_t selection[kMathMaxIllum] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(Carica_Tristimolo_Illuminanti(count, tables, c.observer, selection, Demo().string()), 0) << c.step;
        ASSERT_EQ(count, 2);
        char name[16];
        GetIllumDesc(0, name);
        EXPECT_STREQ(name, "D65");
        GetIllumDesc(1, name);
        EXPECT_STREQ(name, "A");
        EXPECT_NEAR(tables[0]->SumX, c.xn, 0.02);
        EXPECT_NEAR(tables[0]->SumY, 100.0, 1e-4);
        EXPECT_NEAR(tables[0]->SumZ, c.zn, 0.03);
        EXPECT_NEAR(tables[1]->SumX, c.axn, 0.03);
        EXPECT_NEAR(tables[1]->SumZ, c.azn, 0.03);
        FreeIlluminantTables(count, tables);
    }
}

class DemoColorFileTest : public WorkFolderTest {};

TEST_F(DemoColorFileTest, HoldsTheDemoColorantsSpectra)
{
    fs::copy(Demo() / "COLORFILE", dir_, fs::copy_options::recursive);
    UseHereAsFolders();
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    std::ifstream csv(fs::path(src ? src : ".") / "data/tools/colorants_ks.csv");
    ASSERT_TRUE(csv.good());
    std::string line;
    std::getline(csv, line); // header
    PaintColorFile cf;
    ASSERT_TRUE(cf.OpenColorFile("DEMO"));
    int n = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string v; std::getline(ss, v, ',');)
            f.push_back(v);
        ASSERT_EQ(f.size(), 3u + 62u);
        TSKes k;
        ASSERT_TRUE(cf.GetColorant(&k, ++n)) << f[0];
        EXPECT_EQ(k.ColorantName, f[0] + " " + f[1]);
        EXPECT_DOUBLE_EQ(k.Density, std::stod(f[2]));
        for (int w = 0; w < 31; ++w) {
            EXPECT_DOUBLE_EQ(k.K[0][size_t(w)], std::stod(f[3 + size_t(w)])) << f[0] << w;
            EXPECT_DOUBLE_EQ(k.S[0][size_t(w)], std::stod(f[34 + size_t(w)])) << f[0] << w;
        }
    }
    EXPECT_GE(n, 16);
}
