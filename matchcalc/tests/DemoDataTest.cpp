// The demo calculator folder: its illuminant tables load in the engine and
// its colour file holds the demo colorants' own K and S spectra, by which
// every formula the demo products ship makes its card's colour.
#include "matchcalc/Math/colmath.h"
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/tools/DemoJobs.h"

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

namespace {

// One formula of a product archive (BIN/<product>.BIN): the colour's code,
// its base and its colorants with their quantities in the product's units.
struct ShippedFormula {
    std::string Code, Base;
    std::vector<std::pair<std::string, double>> Dyes;
};

std::vector<ShippedFormula> ReadShippedFormulas(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    std::vector<ShippedFormula> out;
    if (b.size() < 80)
        return out;
    size_t off = demojobs::U32(b, 0);
    const std::uint32_t n = demojobs::U32(b, 4);
    for (std::uint32_t i = 0; i < n && off + 384 <= b.size(); ++i) {
        ShippedFormula f;
        f.Code = std::string(b.c_str() + off + 56);
        f.Base = std::string(b.c_str() + off + 152);
        for (size_t d = 0; d < 5; ++d) {
            const std::string dye(b.c_str() + off + 184 + 32 * d);
            if (!dye.empty())
                f.Dyes.push_back({dye, double(demojobs::U32(b, off + 344 + 4 * d))});
        }
        out.push_back(f);
        off += 384 + demojobs::U32(b, off + 384 - 4);
    }
    return out;
}

// The products of PROD.DAT: code, weight flag, unit and fraction.
struct DemoProduct {
    std::string Code;
    bool Weight = false;
    double Unit = 1, Fraction = 1;
};

std::vector<DemoProduct> ReadDemoProducts(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<DemoProduct> out;
    std::string line;
    std::getline(in, line); // heading
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string v; std::getline(ss, v, '\t');)
            f.push_back(v);
        if (f.size() < 23 || f[0].empty())
            continue;
        out.push_back({f[0], f[3].find('W') != std::string::npos, std::stod(f[21]), std::stod(f[22])});
    }
    return out;
}

} // namespace

class DemoCardFormulaTest : public WorkFolderTest {};

// Mixed by the calculator's colour file (the colorants' and the base pastes'
// K and S, by volume, Kubelka-Munk with the Saunderson correction), each
// product's formula of a card colour is within ΔE 1 of the card: a weight
// product's grams are volumes by the colorant's and the base paste's
// densities.
TEST_F(DemoCardFormulaTest, EveryShippedFormulaMakesItsCardColour)
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    const fs::path demo = fs::path(src ? src : ".") / "data/demo";
    fs::copy(demo / "MCALC", dir_, fs::copy_options::recursive);
    PaintStatus ps;
    PaintGlobalStatus st;
    ps.PaintDefaultStatus(&st);
    st.FileDir = "DATI";
    st.KsDir = "COLORFILE";
    ps.PutPaintStatus(&st);
    std::map<std::string, std::vector<double>> cards;
    for (const auto& e : fs::directory_iterator(demo / "BIN/COLORS"))
        if (e.path().extension() == ".BIN")
            for (const auto& c : demojobs::ReadCard(e.path()))
                cards[c.Code] = c.Refl;
    ASSERT_GE(cards.size(), 500u);

    const std::vector<DemoProduct> products = ReadDemoProducts(demo / "DATABASE/PROD.DAT");
    ASSERT_GE(products.size(), 3u);
    for (const DemoProduct& p : products) {
        SCOPED_TRACE(p.Code);
        // The calculator's record of the product, named by its code.
        demojobs::Kit kit;
        bool found = false;
        for (int n = 0; n < 20 && !found; ++n) {
            demojobs::Kit k;
            if (k.Load(0, n) && k.Product.NomeProdotto == p.Code)
                found = kit.Load(0, n);
        }
        ASSERT_TRUE(found);
        std::map<std::string, const TSKes*> byCode; // the first word of the name
        for (const auto& [name, k] : kit.ByName)
            byCode[name.substr(0, name.find(' '))] = &k;

        const std::vector<ShippedFormula> formulas = ReadShippedFormulas(demo / "BIN" / (p.Code + ".BIN"));
        ASSERT_GE(formulas.size(), cards.size());
        int within = 0;
        std::string far;
        for (const ShippedFormula& f : formulas) {
            auto base = kit.ByName.find("BASE " + f.Base);
            auto card = cards.find(f.Code);
            ASSERT_TRUE(base != kit.ByName.end()) << f.Code << " " << f.Base;
            ASSERT_TRUE(card != cards.end()) << f.Code;
            // A litre (kilogram) of base and the colorants for it, in cc.
            const double baseVolume = p.Weight ? 1000.0 / base->second.Density : 1000.0;
            std::map<std::string, double> volumes;
            for (const auto& [code, q] : f.Dyes) {
                auto it = byCode.find(code);
                ASSERT_TRUE(it != byCode.end()) << f.Code << " " << code;
                const double amount = q * p.Unit / p.Fraction;
                volumes[it->second->ColorantName] += p.Weight ? amount / it->second->Density : amount;
            }
            const double de = kit.DeltaE(card->second, kit.Mix(base->second.ColorantNumber, baseVolume, volumes));
            if (de <= 1.0)
                ++within;
            else if (far.size() < 200)
                far += " " + f.Code + " (" + std::to_string(de) + ")";
        }
        EXPECT_EQ(within, int(formulas.size())) << "beyond ΔE 1:" << far;
    }
}
