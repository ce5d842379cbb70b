/*
 * Checks the determinant and Cramer routines and the recipe solvers on cases whose answers are
 * known beforehand. The fixture sets a range, two illuminant tables, a base and three synthetic
 * colorants; a test computes a standard's reflectance from a chosen recipe and expects the solver
 * to return that recipe. K2_InitFormulationCalc has to succeed before PaintCalric, which receives
 * neither the standard nor the base and works from what that call set up. Standard computes
 * reflectance without the library's help; PaintCalcfx is the library's own forward calculation.
 */
#include "matchcalc/Math_Tinvar/tests/TinvarTestUtil.h"

#include <vector>

using namespace mtest;

// --- linear systems ----------------------------------------------------------

TEST(LinearSystems, DeterminantsOfHandComputedMatrices)
{
    double A[8][8] = {};
    auto set = [&](std::vector<std::vector<double>> rows) {
        for (auto& r : A)
            for (double& v : r)
                v = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = 0; j < rows[i].size(); ++j)
                A[i][j] = rows[i][j];
    };
    set({{0, 1}, {1, 0}});
    EXPECT_DOUBLE_EQ(det6(A, 2, 0), -1.0);
    set({{2, 0}, {0, 3}});
    EXPECT_DOUBLE_EQ(det6(A, 2, 0), 6.0);
    set({{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}); // 2·4 + 3·11 + 1·8
    EXPECT_NEAR(det6(A, 3, 0), 49.0, 1e-12);
    // Permutation 2 0 3 1 has three inversions: odd.
    set({{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}});
    EXPECT_DOUBLE_EQ(det6(A, 4, 0), -1.0);
    set({{0, 2, 0, 0}, {1, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}});
    EXPECT_DOUBLE_EQ(det6(A, 4, 0), -24.0);
    set({});
    // Upper triangular with 1 to 8 on the diagonal, so the determinant is 8! = 40320 whatever
    // stands above it.
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            A[i][j] = i == j ? i + 1 : 0.5;
    EXPECT_NEAR(det6(A, 8, 0), 40320.0, 1e-8);
    set({{1, 1}, {1, 1}});
    // A singular matrix gives exactly 0 when the last argument is 0 and 1e-12 when it is 1, a
    // value a caller can divide by. Order 9 does not fit the array and gives 0.
    EXPECT_EQ(det6(A, 2, 0), 0.0);
    EXPECT_EQ(det6(A, 2, 1), 1e-12);
    EXPECT_EQ(det6(A, 9, 0), 0.0);
}

TEST(LinearSystems, CramerSolutions)
{
    double A[8][8] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    const double b[3] = {8, -11, -3};
    double x[3] = {};
    sist6x(A, b, x, 3);
    EXPECT_NEAR(x[0], 2, 1e-12);
    EXPECT_NEAR(x[1], 3, 1e-12);
    EXPECT_NEAR(x[2], -1, 1e-12);

    double S[8][8] = {{1, 1}, {1, 1}};
    const double ones[2] = {1, 1};
    // Starts at 5 so that the zeros expected below must have been written by sist6x, which answers
    // a singular system with zeros.
    double y[2] = {5, 5};
    sist6x(S, ones, y, 2);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[1], 0.0);
}

// --- recipe solvers -----------------------------------------------------------

namespace {

class Solver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Steps of 20 nm from 400 to 700 give 16 points, index w standing for 400 + 20·w nm.
        InitMathLib(400, 700, 20);
        t0 = SmoothTable();
        t1 = SmoothTable(25.0);
        base = Pack([](int w) { return 0.01 + 0.0005 * w; }, [](int) { return 1.0; });
        // Yellow, blue and red absorbers with little scattering.
        cols[0] = Pack([](int w) { return 6.0 * std::exp(-0.5 * std::pow((w - 2) / 2.0, 2)) + 0.05; },
                       [](int) { return 0.05; });
        // The blue's K peaks at index 11, 620 nm; the yellow's is at 2, 440 nm, and the red's at
        // 7, 540 nm. ExactWavelengthChoices relies on these positions.
        cols[1] = Pack([](int w) { return 5.0 * std::exp(-0.5 * std::pow((w - 11) / 2.5, 2)) + 0.1; },
                       [](int) { return 0.08; });
        cols[2] = Pack([](int w) { return 4.0 * std::exp(-0.5 * std::pow((w - 7) / 2.0, 2)) + 0.2; },
                       [](int) { return 0.2; });
        for (int i = 0; i < 3; ++i)
            packs[i] = &cols[i];
    }

    // The measured reflectance of a recipe, from the textbook two-constant
    // theory and the Saunderson correction.
    Spectrum Standard(const std::vector<double>& c, double k1, double k2) const
    {
        Spectrum s{};
        double cb = 1;
        for (double v : c)
            cb -= v;
        for (int w = 0; w < 16; ++w) {
            double K = cb * base.K[0][w], S = cb * base.S[0][w];
            for (size_t i = 0; i < c.size(); ++i) {
                K += c[i] * cols[i].K[0][w];
                S += c[i] * cols[i].S[0][w];
            }
            // Reflectance of an infinitely thick layer: K/S = 0.5 gives 1.5 - sqrt(1.25), about
            // 0.382.
            const double ks = K / S, rinf = 1 + ks - std::sqrt(ks * ks + 2 * ks);
            // Adds the surface reflections and scales to percent: rinf = 0.5 with k1 = 0.04 and k2
            // = 0.6 gives 100·(0.04 + 0.192/0.7), about 31.4.
            s[w] = 100 * (k1 + (1 - k1) * (1 - k2) * rinf / (1 - k2 * rinf));
        }
        return s;
    }

    RangeGuard guard;
    IlluminantTable t0, t1;
    const IlluminantTable* tables[3] = {&t0, &t1, nullptr};
    ColPack_K2 base, cols[3];
    const ColPack_K2* packs[3] = {};
};

} // namespace

TEST_F(Solver, RecoversTheRecipeOfAStandard)
{
    const std::vector<std::vector<double>> recipes = {
        {0.02}, {0.03, 0.015}, {0.03, 0.015, 0.008}, {0.002, 0.05, 0.001}};
    for (int16_t T : {0, 30}) {
        for (const auto& r : recipes) {
            const Spectrum std_ = Standard(r, 0.04, 0.6);
            ASSERT_EQ(K2_InitFormulationCalc(T, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
            // Left uninitialised: PaintCalric has to fill all eight entries, with the colorants
            // first, the base's share next and zeros after it.
            double conc[8];
            Spectrum trial{};
            const int16_t n = static_cast<int16_t>(r.size());
            const double d = PaintCalric(trial.data(), n, conc, packs);
            EXPECT_LT(d, 0.01) << "T " << T << " n " << n;
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(conc[i], r[i], 2e-4) << "T " << T << " n " << n << " i " << i;
                sum += conc[i];
            }
            EXPECT_NEAR(conc[n], 1 - sum, 1e-6); // the base's share
            for (int i = n + 1; i < 8; ++i)
                EXPECT_EQ(conc[i], 0.0);
            for (int w = 0; w < 16; ++w)
                EXPECT_NEAR(trial[w], std_[w], 0.05) << w;
        }
    }
}

TEST_F(Solver, RecipeOnTheTenNanometreGrid)
{
    InitMathLib(400, 700, 10);
    t0 = SmoothTable();
    t1 = SmoothTable(25.0);
    // The same colorants resampled to 31 points.
    for (auto* p : {&base, &cols[0], &cols[1], &cols[2]}) {
        // The resampled rows go through temporaries, since source and destination would otherwise
        // be the same array.
        double k[kMathMaxWl], s[kMathMaxWl];
        StratchSpettro(10, k, 20, p->K[0]);
        StratchSpettro(10, s, 20, p->S[0]);
        std::copy(k, k + 31, p->K[0]);
        std::copy(s, s + 31, p->S[0]);
    }
    Spectrum std_{};
    const double c[2] = {0.01, 0.02};
    double d = 0;
    // Standard stops at 16 points, so the library's own forward calculation supplies the 31-point
    // standard here; the recipe must survive the round trip.
    PaintCalcfx(2, 0, 0, c, d, std_.data(), std_.data(), packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr,
                nullptr);
    ASSERT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
    double conc[8];
    Spectrum trial{};
    EXPECT_LT(PaintCalric(trial.data(), 2, conc, packs), 0.01);
    EXPECT_NEAR(conc[0], 0.01, 1e-4);
    EXPECT_NEAR(conc[1], 0.02, 1e-4);
}

TEST_F(Solver, ConcentrationDependentTablesStillMatch)
{
    // Colorant 1 loses strength at higher concentration (two levels).
    cols[1].NumLevels = 2;
    // The recipe's 0.04 lies between the two level concentrations, so neither level alone
    // describes the colorant.
    cols[1].LevelConc[0] = 0.01;
    cols[1].LevelConc[1] = 0.1;
    for (int w = 0; w < 16; ++w) {
        cols[1].K[1][w] = 0.7 * cols[1].K[0][w];
        cols[1].S[1][w] = cols[1].S[0][w];
    }
    const double c[3] = {0.02, 0.04, 0.01};
    Spectrum std_{};
    double d = 0;
    PaintCalcfx(3, 0, 0, c, d, std_.data(), std_.data(), packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr,
                nullptr);
    ASSERT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
    double conc[8];
    Spectrum trial{};
    EXPECT_LT(PaintCalric(trial.data(), 3, conc, packs), 0.05);
    EXPECT_NEAR(conc[1], 0.04, 2e-3);
}

TEST_F(Solver, ExactWavelengthChoices)
{
    int16_t idx[8] = {};
    // With 0 as second argument, colorants are placed at their absorption peaks; with 1 the points
    // are spread evenly over the range, one at index 8, three at 4, 8 and 12 (480, 560 and 640
    // nm).
    K2_linsol_ED_Indices(1, 0, packs, idx);
    EXPECT_EQ(idx[0], 2); // the yellow's absorption peak
    K2_linsol_ED_Indices(1, 1, packs, idx);
    EXPECT_EQ(idx[0], 8); // 560 nm
    K2_linsol_ED_Indices(3, 1, packs, idx);
    EXPECT_EQ((std::vector<int16_t>{idx[0], idx[1], idx[2]}), (std::vector<int16_t>{4, 8, 12}));
    K2_linsol_ED_Indices(3, 0, packs, idx);
    EXPECT_EQ((std::vector<int16_t>{idx[0], idx[1], idx[2]}), (std::vector<int16_t>{2, 11, 7}));

    // Equal peaks are spread apart.
    const ColPack_K2* same[4] = {&cols[2], &cols[2], &cols[2], &cols[0]};
    K2_linsol_ED_Indices(4, 0, same, idx);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_NE(idx[i], idx[j]);
    EXPECT_EQ(idx[0], 7);

    // More colorants than wavelengths: the spreading ends, inside the range.
    RangeGuard inner;
    // Only three points, 400, 420 and 440 nm, for five colorants: distinct indices are impossible,
    // so the checks ask just for 0 to 2.
    ASSERT_EQ(InitMathLib(400, 440, 20), 0);
    const ColPack_K2* many[5] = {&cols[2], &cols[2], &cols[2], &cols[2], &cols[2]};
    K2_linsol_ED_Indices(5, 0, many, idx);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(idx[i], 0);
        EXPECT_LT(idx[i], 3);
    }
}

TEST_F(Solver, FixedColorantStaysOutOfTheRefinement)
{
    // One fixed colorant is held at its own FixedConc: the 0.2 passed in conc[1] is replaced by
    // 0.05, and only the other two are fitted.
    cols[1].FixedConc = 0.05;
    const Spectrum std_ = Standard({0.03, 0.05, 0.008}, 0.04, 0.6);
    ASSERT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
    double conc[8] = {0.02, 0.2, 0.01, 0.5};
    Spectrum trial{};
    const int16_t code =
        K2_linsol_NL(std_.data(), trial.data(), conc, 3, packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr, 0);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(conc[1], 0.05);
    EXPECT_NEAR(conc[0], 0.03, 2e-4);
    EXPECT_NEAR(conc[2], 0.008, 2e-4);
    // The base entry is worked out from the final concentrations, so its starting 0.5 does not
    // survive.
    EXPECT_NEAR(conc[3], 1 - conc[0] - conc[1] - conc[2], 1e-12);

    // Two fixed colorants: both are variables again.
    cols[2].FixedConc = 0.3;
    double all[8] = {0.02, 0.04, 0.01, 0.5};
    K2_linsol_NL(std_.data(), trial.data(), all, 3, packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr, 0);
    EXPECT_NEAR(all[1], 0.05, 2e-4);
    // Had FixedConc still applied, this would be 0.3.
    EXPECT_NEAR(all[2], 0.008, 2e-4);
}

TEST_F(Solver, SetUpAndCountsAreChecked)
{
    Spectrum std_ = Standard({0.02}, 0.04, 0.6);
    EXPECT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), nullptr, 0, 0, 1, 1), -1);
    const IlluminantTable* none[3] = {};
    EXPECT_EQ(K2_InitFormulationCalc(0, none, std_.data(), &base, 0, 0, 1, 1), -1);
    Spectrum dark = std_;
    dark[4] = 0;
    EXPECT_EQ(K2_InitFormulationCalc(0, tables, dark.data(), &base, 0, 0, 1, 1), -1);
    // With 200 as first argument the input is accepted although its values after the third are
    // zero, which the call above refuses in a reflectance.
    double lab[kMathMaxWl] = {50, -3, 4};
    EXPECT_EQ(K2_InitFormulationCalc(200, tables, lab, &base, 0, 0, 1, 1), 0);

    ASSERT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
    double conc[8];
    Spectrum trial{};
    // Eight references to one colorant, since the fixture has only three. Repeated colorants have
    // no unique recipe, so for seven of them only a non-negative result is asked for.
    const ColPack_K2* eight[8] = {};
    for (auto& p : eight)
        p = &cols[0];
    EXPECT_EQ(PaintCalric(trial.data(), 0, conc, packs), -1.0);
    EXPECT_EQ(PaintCalric(trial.data(), 8, conc, eight), -1.0);
    EXPECT_GE(PaintCalric(trial.data(), 7, conc, eight), 0.0); // seven colorants and the base
}

TEST_F(Solver, PigmentLoadingReachesTheTargetContrastRatio)
{
    ColPack_K2 p;
    for (int w = 0; w < kMathMaxWl; ++w) {
        p.FilmK[w] = 0.4;
        p.FilmS[w] = 6.0;
        p.FilmBaseK[w] = 0.02;
        p.FilmBaseS[w] = 1.0;
    }
    const ColPack_K2* film[1] = {&p};
    const double weights[1] = {0.4};
    Spectrum light, dark;
    light.fill(0.8);
    dark.fill(0.02);
    const double X = 5.0, target = 95.0;
    // Flat data: the contrast ratio is R(dark)/R(light) of Kubelka's solution.
    const double K = 0.6 * 0.02 + 0.4 * 0.4, S = 0.6 * 1.0 + 0.4 * 6.0;
    const double a = 1 + K / S, b = std::sqrt(a * a - 1);
    // The ratio rises with the loading L, from 0.02/0.8 = 0.025 for a vanishing film towards 1 for
    // an opaque one, which is what lets the bisection below work.
    auto cr = [&](double L) {
        const double coth = 1 / std::tanh(b * S * X * L);
        auto R = [&](double g) { return (1 - g * (a - b * coth)) / (a - g + b * coth); };
        return R(0.02) / R(0.8);
    };
    // lo starts above zero because coth is infinite at L = 0. It moves up while the ratio is under
    // 0.95, so the pair closes on the wanted loading.
    double lo = 1e-6, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (cr(mid) < target / 100 ? lo : hi) = mid;
    }
    double loading[1] = {0.5}, out = -1;
    const int16_t code = PaintCalcolaPigmentLoading(light.data(), dark.data(), loading, 1, film, tables, 0, 0, X,
                                                    target, 1, weights, out);
    EXPECT_EQ(code, 1);
    EXPECT_NEAR(out, lo, 1e-4);

    EXPECT_EQ(PaintCalcolaPigmentLoading(light.data(), dark.data(), loading, 1, film, tables, 0, 0, X, target, 0,
                                         weights, out),
              -1);
    EXPECT_EQ(out, 0.0);
}
