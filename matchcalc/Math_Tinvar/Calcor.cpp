// Batch correction: the batch's own K and S, then two passes over the
// combinations of one to three of its components added to it.
#include "matchcalc/Math_Tinvar/Calcor.h"

#include "matchcalc/Math_Tinvar/Calric.h"
#include "matchcalc/Math_Tinvar/paintfx.h"

#include <cmath>
#include <cstdio>

// Absorption and scattering of the last batch given to CalcoloKSBatch. PaintCalcorPOS copies them
// into the batch pack, so they must be filled before that step.
double KBatch[kMathMaxWl] = {};
double SBatch[kMathMaxWl] = {};

namespace {

constexpr int kMaxCandidates = 98;

// One acceptable mixture: its fit error, its predicted spectrum and the share of each component,
// the base being at index n - 1.
struct Candidate {
    double de = 0.0;
    double refl[kMathMaxWl] = {};
    double recipe[kK2MaxColorants] = {};
};

double PasteFactorOf(const ColPack_K2* p)
{
    // A pack without a factor holds its data per amount of paste.
    return p->PasteFactor > 0.0 ? p->PasteFactor : 1.0;
}

// One pass: every combination of 1 to 3 components added to the batch pack.
// Returns the index of the best candidate, -1 when none was stored.
int Pass(Candidate* vc, bool skipProductBase, double threshold, const double* standard,
         ColPack_K2* const* tinting, ColPack_K2* base, int16_t n, const double* m, const ColPack_K2& batchPack,
         const IlluminantTable* const* tables, double l, double c, double k1, double k2)
{
    // Static storage is shared by all calls, so two passes must not run at the same time.
    static ColPack_K2 work[kK2MaxColorants];
    const int nwl = MathNumWl();
    int stored = 0;
    for (int16_t k = 1; k <= 3 && k <= n; ++k) {
        int16_t idx[16] = {};
        // permut needs a fresh -1 for each combination size.
        int16_t state = -1;
        for (;;) {
            permut(n, k, idx, state);
            if (state == 1)
                break;
            const ColPack_K2* ptr[kK2MaxColorants] = {};
            bool skip = false;
            for (int j = 0; j < k; ++j) {
                // Index n - 1 stands for the base, which is not in the tinting array.
                const ColPack_K2* src = idx[j] < n - 1 ? tinting[idx[j]] : base;
                work[j] = *src;
                ptr[j] = &work[j];
                if (skipProductBase && src->IsProductBase != 0.0)
                    skip = true;
            }
            if (skip)
                continue;
            // The batch pack takes the place of the base, so the solver works out what to add to
            // the existing batch.
            if (K2_InitFormulationCalc(0, tables, standard, &batchPack, k1, k2, l, c) != 0)
                continue;
            double a[kK2MaxColorants] = {};
            double refl[kMathMaxWl] = {};
            double e = PaintCalric(refl, k, a, ptr);
            // a[k] is the share left for the batch. The negated comparison also drops a share that
            // is not a number.
            if (e == -1.0 || !(a[k] >= threshold))
                continue;
            double s = 0.0;
            for (int j = 0; j < k; ++j) {
                a[j] = std::fabs(a[j]);
                s += a[j];
            }
            // Additions may not exceed the whole: 0.8 and 0.4 become 0.667 and 0.333, leaving the
            // batch nothing.
            if (s > 1.0) {
                for (int j = 0; j < k; ++j)
                    a[j] /= s;
                s = 1.0;
            }
            a[k] = 1.0 - s;
            if (stored >= kMaxCandidates)
                break;
            Candidate& cand = vc[stored++];
            cand.de = e;
            for (int w = 0; w < nwl; ++w)
                cand.refl[w] = refl[w];
            // The batch brings its own components, thinned to its share. With m = {0.6, 0.4}, a
            // share of 0.9 and 0.1 added of the second, the recipe becomes {0.54, 0.46} and still
            // sums to 1.
            for (int i = 0; i < kK2MaxColorants; ++i)
                cand.recipe[i] = i < n ? m[i] * a[k] : 0.0;
            for (int j = 0; j < k; ++j)
                cand.recipe[idx[j]] += a[j];
        }
    }
    int best = -1;
    // The strict comparison keeps the earlier candidate on a tie, and so the one with fewer
    // components.
    for (int i = 0; i < stored; ++i)
        if (vc[i].de < 10000.0 && (best < 0 || vc[i].de < vc[best].de))
            best = i;
    return best;
}

} // namespace

// Estimates the batch's K and S by mixing its components, then corrects both so that their ratio
// matches the measured spectrum. The results go to KBatch and SBatch.
void CalcoloKSBatch(const double* batch, ColPack_K2* const* tinting, ColPack_K2* base, int16_t n,
                    const double* fractions, double k1, double k2)
{
    const int nwl = MathNumWl();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += fractions[i];
    double nf[kK2MaxColorants] = {};
    for (int i = 0; i < n; ++i)
        nf[i] = sum > 0.0 ? fractions[i] / sum : 0.0;
    double ksm[kMathMaxWl] = {};
    calcks(batch, ksm, k1, k2);
    double q[kMathMaxWl] = {};
    for (int w = 0; w < nwl; ++w) {
        const int16_t wi = int16_t(w);
        double K = 0.0, S = 0.0;
        for (int i = 0; i < n; ++i) {
            const ColPack_K2* p = i < n - 1 ? tinting[i] : base;
            K += nf[i] * finter(p->K, p->LevelConc, nf[i], wi, p->NumLevels);
            S += nf[i] * finter(p->S, p->LevelConc, nf[i], wi, p->NumLevels);
        }
        // Interpolated data can add up to a negative value, which would spoil the ratio and the
        // square root below.
        if (K < 0.0)
            K = 0.001;
        if (S < 0.0)
            S = 0.001;
        // Measured K/S over predicted K/S; 1 means no correction when the prediction gives no
        // usable ratio.
        q[w] = (K > 0.0 && S > 0.0) ? ksm[w] / (K / S) : 1.0;
        // Splitting the correction evenly leaves the product K·S unchanged. With K = 2, S = 1 and
        // a measured ratio of 8, q = 4 and r = 2, so K = 4, S = 0.5 and K/S = 8.
        const double r = std::sqrt(q[w]);
        KBatch[w] = K * r;
        SBatch[w] = r > 0.0 ? S / r : S;
    }
    // Adds one row of correction factors per call to a file in the working directory; if it cannot
    // be opened, the calculation goes on without it.
    if (std::FILE* f = std::fopen("overlap.dat", "a")) {
        for (int w = 0; w < nwl; ++w)
            std::fprintf(f, "%.3f\t", q[w]);
        std::fprintf(f, "\n");
        std::fclose(f);
    }
}

// Returns 0.0 on success and -1.0 on failure. The last of the n components is the base; the other
// n - 1 come from tinting. On success predicted holds the spectrum of the new recipe.
double PaintCalcorPOS(const double* standard, const double* batch, ColPack_K2* const* tinting, ColPack_K2* base,
                      int16_t n, const double* amounts, int16_t deType, const IlluminantTable* const* tables,
                      double l, double c, double k1, double k2, double* predicted, double* additions,
                      double* newRecipe)
{
    if (n < 1 || n > kK2MaxColorants || !tinting || !base)
        return -1.0;
    const int nwl = MathNumWl();

    // 1. Pigment fractions of the batch.
    double f[kK2MaxColorants] = {}, m[kK2MaxColorants] = {};
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        f[i] = PasteFactorOf(i < n - 1 ? tinting[i] : base);
        // Paste amount times paste factor gives pigment, the unit the passes work in.
        m[i] = amounts[i] * f[i];
        sum += m[i];
    }
    if (!(sum > 0.0))
        return -1.0;
    for (int i = 0; i < n; ++i)
        m[i] /= sum;

    // 2. The batch must have a colour the model can reach at all.
    static double trialSpet[kMathMaxWl];
    for (int w = 0; w < nwl; ++w)
        trialSpet[w] = batch[w];
    // Here the batch itself is the target, matched with its own base and tinting components.
    if (K2_InitFormulationCalc(deType, tables, trialSpet, base, k1, k2, l, c) != 0)
        return -1.0;
    {
        double scratch[kK2MaxColorants] = {};
        double refl[kMathMaxWl] = {};
        const ColPack_K2* ptr[kK2MaxColorants] = {};
        for (int i = 0; i < n - 1; ++i)
            ptr[i] = tinting[i];
        if (PaintCalric(refl, int16_t(n - 1), scratch, ptr) == -1.0)
            return -1.0;
    }

    // 3. The batch as a component of its own.
    CalcoloKSBatch(batch, tinting, base, n, m, k1, k2);
    static ColPack_K2 batchPack;
    // The pack is static, so it is cleared to keep data from an earlier call out.
    batchPack = ColPack_K2{};
    // With a single level, finter returns the same K and S at any share, so the batch behaves as
    // one fixed material.
    batchPack.NumLevels = 1;
    batchPack.LevelConc[0] = 1.0;
    batchPack.PasteFactor = 1.0;
    for (int w = 0; w < nwl; ++w) {
        batchPack.K[0][w] = KBatch[w];
        batchPack.S[0][w] = SBatch[w];
    }

    // 4-6. Pass A: what to add.
    static Candidate vc[kMaxCandidates];
    // Product bases are barred as additions, and the batch must keep at least 5 % of the mixture.
    int best = Pass(vc, true, 0.05, standard, tinting, base, n, m, batchPack, tables, l, c, k1, k2);
    if (best < 0)
        return -1.0;
    double A[kK2MaxColorants] = {}, B[kK2MaxColorants] = {};
    double sa = 0.0, sb = 0.0;
    for (int i = 0; i < n; ++i) {
        // Dividing by the paste factor goes back from pigment to paste; both recipes are then
        // scaled to sum to 1 so they can be compared.
        A[i] = m[i] / f[i];
        B[i] = vc[best].recipe[i] / f[i];
        sa += A[i];
        sb += B[i];
    }
    for (int i = 0; i < n; ++i) {
        A[i] = sa > 0.0 ? A[i] / sa : 0.0;
        B[i] = sb > 0.0 ? B[i] / sb : 0.0;
    }
    // The component that limits the scale-up gets no addition; a component
    // absent from both recipes takes no part.
    double M = 0.0;
    // Material can be added but not taken out, so the new recipe is scaled up until no component
    // falls below what the batch holds. For A = {0.6, 0.4} and B = {0.54, 0.46}, M = 0.6 / 0.54 ≈
    // 1.111.
    for (int i = 0; i < n; ++i)
        if (B[i] > 0.0 && A[i] / B[i] > M)
            M = A[i] / B[i];
    for (int i = 0; i < n; ++i) {
        // Continuing the example, the additions are 0 and 1.111 · 0.46 - 0.4 ≈ 0.111 per unit of
        // batch. The clamp below absorbs rounding.
        double add = M * B[i] - A[i];
        additions[i] = add > 0.0 ? add : 0.0;
    }
    for (int w = 0; w < nwl; ++w)
        predicted[w] = vc[best].refl[w];

    // 7-8. Pass B: the new recipe.
    best = Pass(vc, false, 0.1, standard, tinting, base, n, m, batchPack, tables, l, c, k1, k2);
    // This pass admits product bases but asks for a batch share of at least 10 %, so it can fail
    // where the first succeeded; additions are already written by then.
    if (best < 0)
        return -1.0;
    // These are pigment fractions, as Pass mixes them, and they sum to 1.
    for (int i = 0; i < n; ++i)
        newRecipe[i] = vc[best].recipe[i];
    for (int w = 0; w < nwl; ++w)
        predicted[w] = vc[best].refl[w];
    return 0.0;
}
