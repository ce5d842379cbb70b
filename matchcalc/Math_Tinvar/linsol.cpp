// Recipe solvers: least squares, exact-wavelength systems and the simplex
// refinement, each over the linearised Kubelka-Munk mixture equation.
#include "matchcalc/Math/EngineGuard.h"
#include "matchcalc/Math/Sist6x.h"
#include "matchcalc/Math_Tinvar/Calric.h"
#include "matchcalc/Math_Tinvar/paintfx.h"
#include "matchcalc/Math_Tinvar/Simplex.h"

#include <algorithm>
#include <cmath>

namespace {

// K and S are read at the current shares, so the equations are linear only while those are held
// fixed. Each pass solves them, then reads K and S again at the new shares.
constexpr int kPasses = 4;

// K/S the standard asks for at every wavelength.
void TargetKS(const double* standard, double k1, double k2, double* kst)
{
    calcks(standard, kst, k1, k2);
}

struct KS {
    double K, S;
};

KS At(const ColPack_K2& p, double c, int w)
{
    const int16_t wi = static_cast<int16_t>(w);
    return {finter(p.K, p.LevelConc, c, wi, p.NumLevels), finter(p.S, p.LevelConc, c, wi, p.NumLevels)};
}

// The result is negative when the colorants exceed 1: 0.7 and 0.5 leave -0.2. The callers deal
// with that, not this helper.
void BaseShare(double* conc, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += conc[i];
    conc[n] = 1.0 - s;
}

} // namespace

void K2_linsol_MQ(const double* standard, double conc[kK2MaxColorants], int16_t n, const ColPack_K2* const* packs,
                  const ColPack_K2* base, double k1, double k2)
{
    mc::EngineGuard guard;
    if (n < 1 || n >= kK2MaxColorants)
        return;
    const int nwl = MathNumWl();
    double kst[kMathMaxWl];
    TargetKS(standard, k1, k2, kst);
    for (int pass = 0; pass < kPasses; ++pass) {
        double N[kSistMaxN][kSistMaxN] = {};
        double v[kSistMaxN] = {};
        for (int w = 0; w < nwl; ++w) {
            const KS b = At(*base, conc[n], w);
            double a[kK2MaxColorants];
            for (int i = 0; i < n; ++i) {
                const KS ci = At(*packs[i], conc[i], w);
                // The mixture's K must equal kst times its S. With the base share written as 1
                // minus the colorants, this becomes the sum of conc[i] * a[i] = rhs. For kst 2,
                // base K 0.1 and S 1, colorant K 5 and S 0.5, a is -5.9 and rhs -1.9, so the share
                // is about 0.322.
                a[i] = (ci.S - b.S) * kst[w] - (ci.K - b.K);
            }
            const double rhs = b.K - b.S * kst[w];
            for (int i = 0; i < n; ++i) {
                // Sums the normal equations over the wavelengths, which reduces one equation per
                // wavelength to an n by n system.
                for (int j = 0; j < n; ++j)
                    N[i][j] += a[i] * a[j];
                v[i] += a[i] * rhs;
            }
        }
        double x[kSistMaxN] = {};
        sist6x(N, v, x, n);
        for (int i = 0; i < n; ++i)
            conc[i] = x[i];
        BaseShare(conc, n);
    }
}

void K2_linsol_ED_Indices(int16_t n, int16_t choice, const ColPack_K2* const* packs, int16_t idx[kK2MaxColorants])
{
    const int nwl = MathNumWl();
    if (n < 1 || n > kK2MaxColorants)
        return;
    if (choice != 0) {
        // Integer spacing that leaves out both ends of the range: 31 wavelengths and 3 colorants
        // give a spacing of 7 and the indices 7, 14 and 21.
        for (int k = 0; k < n; ++k)
            idx[k] = static_cast<int16_t>((k + 1) * (nwl / (n + 1)));
        return;
    }
    for (int i = 0; i < n; ++i) {
        double big = -100.0;
        idx[i] = 0;
        // Row 0 is the lowest concentration level. The strict comparison keeps the first of
        // several equal peaks.
        for (int w = 0; w < nwl; ++w)
            if (packs[i]->K[0][w] > big) {
                big = packs[i]->K[0][w];
                idx[i] = static_cast<int16_t>(w);
            }
    }
    // Spread equal peaks apart. Bounded, and kept inside the range, so that a
    // range with fewer wavelengths than colorants cannot loop for ever.
    const int half = nwl / 2;
    for (int round = 0; round < 1000; ++round) {
        bool moved = false;
        // Two equal indices would give two identical rows and a system with no unique solution.
        // The later colorant moves towards the middle of the range, or by j when it is already
        // there: with 31 wavelengths, a second peak at 10 moves to 11, and a third at 15 moves to
        // 17.
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i)
                if (idx[j] == idx[i]) {
                    int v = idx[j];
                    v += v == half ? j : (v < half ? 1 : -1);
                    idx[j] = static_cast<int16_t>(std::clamp(v, 0, nwl - 1));
                    moved = true;
                }
        if (!moved)
            break;
    }
}

void K2_linsol_ED(const double* standard, double conc[kK2MaxColorants], int16_t n, int16_t choice,
                  const ColPack_K2* const* packs, const ColPack_K2* base, double k1, double k2)
{
    mc::EngineGuard guard;
    if (n < 1 || n >= kK2MaxColorants)
        return;
    int16_t idx[kK2MaxColorants] = {};
    K2_linsol_ED_Indices(n, choice, packs, idx);
    double kst[kMathMaxWl];
    TargetKS(standard, k1, k2, kst);
    for (int pass = 0; pass < kPasses; ++pass) {
        double A[kSistMaxN][kSistMaxN] = {};
        double rhs[kSistMaxN] = {};
        for (int r = 0; r < n; ++r) {
            const int w = idx[r];
            const KS b = At(*base, conc[n], w);
            for (int j = 0; j < n; ++j) {
                const KS cj = At(*packs[j], conc[j], w);
                // Both sides have the opposite sign to those in K2_linsol_MQ, which leaves the
                // solution unchanged. With n equations for n shares there is no averaging, so
                // wavelengths outside idx have no influence.
                A[r][j] = (cj.K - b.K) - (cj.S - b.S) * kst[w];
            }
            rhs[r] = b.S * kst[w] - b.K;
        }
        double x[kSistMaxN] = {};
        sist6x(A, rhs, x, n);
        for (int i = 0; i < n; ++i)
            conc[i] = x[i];
        BaseShare(conc, n);
    }
}

namespace {

// packs is a compacted copy without the fixed colorant, so its indices follow the simplex
// variables and not the recipe. trial is overwritten by each evaluation.
struct NLArgs {
    const double* standard;
    double* trial;
    const ColPack_K2* packs[kK2MaxColorants];
    const ColPack_K2* base;
    const ColPack_K2* extra;
    const IlluminantTable* const* tables;
    int16_t T;
    double k1, k2;
};

double NLObjective(int16_t n, const double* x, void* p)
{
    const NLArgs& a = *static_cast<const NLArgs*>(p);
    double d = -1.0;
    // Scores with l and c at 1.0 and cmc 0 whatever the caller of K2_linsol_NL passed, so this
    // value is not directly comparable with the scores in K2_linsol, which scores the refined
    // recipe again.
    PaintCalcfx(n, 0, a.T, x, d, a.standard, a.trial, a.packs, a.base, a.tables, 0, a.k1, a.k2, 1.0, 1.0, -1, nullptr,
                a.extra);
    return d;
}

} // namespace

int16_t K2_linsol_NL(const double* standard, double* trial, double conc[kK2MaxColorants], int16_t n,
                     const ColPack_K2* const* packs, const ColPack_K2* base, const IlluminantTable* const* tables,
                     int16_t /*cmc*/, double k1, double k2, double /*l*/, double /*c*/, int16_t /*refIndex*/,
                     const double* /*ratios*/, int16_t T)
{
    mc::EngineGuard guard;
    if (n < 1 || n >= kK2MaxColorants)
        return -1;
    int fixed = -1, numFixed = 0;
    for (int i = 0; i < n; ++i)
        if (packs[i]->FixedConc != -1.0) {
            fixed = i;
            ++numFixed;
        }
    // Just one fixed share can be handed over as the extra component. With two or more, all the
    // colorants are refined as free variables.
    if (numFixed != 1)
        fixed = -1;

    NLArgs args{standard, trial, {}, base, fixed >= 0 ? packs[fixed] : nullptr, tables, T, k1, k2};
    int vars[kK2MaxColorants];
    int nv = 0;
    double x[kK2MaxColorants];
    double tol[kK2MaxColorants];
    for (int i = 0; i < n; ++i) {
        if (i == fixed)
            continue;
        // Maps a simplex variable back to its place in the recipe: with 3 colorants and number 1
        // fixed, vars is 0, 2.
        vars[nv] = i;
        args.packs[nv] = packs[i];
        x[nv] = conc[i];
        XMin[nv] = 0.0;
        // The box is open, so a bound of exactly 1.0 would exclude a recipe made of one colorant
        // alone.
        XMax[nv] = 1.1;
        tol[nv] = 5e-6;
        ++nv;
    }
    double best = 0.0;
    // When the only colorant is fixed, nv is 0 and the simplex returns 0 without searching. The
    // fixed share is still written to conc below.
    const int16_t code = K2_Simplex(x, tol, static_cast<int16_t>(nv), best, 0.1, 0, 3000, NLObjective, &args);
    for (int k = 0; k < nv; ++k)
        conc[vars[k]] = x[k];
    if (fixed >= 0)
        conc[fixed] = packs[fixed]->FixedConc;
    // The base takes what the refined colorants leave, so the recipe's shares
    // stay consistent with the mixture that was scored.
    BaseShare(conc, n);
    if (conc[n] < 0.0)
        conc[n] = 0.0;
    // The last point the simplex tried need not be its best one, so the objective runs once more
    // at x to leave the matching reflectance in trial.
    NLObjective(static_cast<int16_t>(nv), x, &args);
    return code;
}

namespace {

struct LoadingArgs {
    const double* bg1;
    const double* bg2;
    const ColPack_K2* const* packs;
    const IlluminantTable* const* tables;
    double k1, k2, X, target;
    int16_t m;
    const double* weights;
};

// The simplex minimises the returned value; dev only receives the extra output of the call and is
// dropped.
double LoadingObjective(int16_t n, const double* x, void* p)
{
    const LoadingArgs& a = *static_cast<const LoadingArgs*>(p);
    double dev = 0.0;
    return PaintCalcfx_PigmentLoading(n, x, dev, a.bg1, a.bg2, a.packs, a.tables, a.k1, a.k2, a.X, a.target, a.m,
                                      a.weights);
}

} // namespace

int16_t PaintCalcolaPigmentLoading(const double* background1, const double* background2, double* loading, int16_t n,
                                   const ColPack_K2* const* packs, const IlluminantTable* const* tables, double k1,
                                   double k2, double X, double targetCR, int16_t m, const double* weights,
                                   double& outLoading)
{
    mc::EngineGuard guard;
    outLoading = 0.0;
    // n counts the simplex variables and m the packs, so they have different limits.
    if (n < 1 || n > kSimplexMaxN || m < 1 || m > kK2MaxColorants || !packs || !tables)
        return -1;
    for (int j = 0; j < m; ++j)
        if (!packs[j])
            return -1;
    double tol[kSimplexMaxN];
    for (int k = 0; k < n; ++k) {
        XMin[k] = 0.0;
        XMax[k] = 1.0;
        tol[k] = 1e-6;
    }
    // Only the first variable gets a start here. Any others keep the caller's values, which must
    // lie strictly between 0 and 1 to avoid the penalty.
    loading[0] = 0.01;
    LoadingArgs args{background1, background2, packs, tables, k1, k2, X, targetCR, m, weights};
    double best = 0.0;
    // The small step keeps the first probes close to the start, at 0.009 and 0.011 for the first
    // variable.
    const int16_t code = K2_Simplex(loading, tol, n, best, 0.001, 0, 10000, LoadingObjective, &args);
    // After the iteration limit, loading still receives the best vertex, so the code or outLoading
    // must be used to tell whether the search converged.
    if (code == 1)
        outLoading = std::clamp(std::fabs(loading[0]), 0.0, 1.0);
    return code;
}
