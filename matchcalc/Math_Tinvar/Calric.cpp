// Formulation context and the recipe calculation of one colorant set.
#include "matchcalc/Math_Tinvar/Calric.h"

#include "matchcalc/Math/EngineGuard.h"
#include "matchcalc/Math_Tinvar/paintfx.h"

#include <cstring>

// The context below is written by K2_InitFormulationCalc and read by PaintCalric. The standard is
// held by value, but the illuminant tables and the base are held as pointers, so those objects
// must outlive each PaintCalric call that uses them.
double G_StdSpet[kMathMaxWl] = {};
const IlluminantTable* G_illum[kMathMaxIllum] = {};
const ColPack_K2* G_DefaultColor = nullptr;
int16_t G_Tipo_DE = 0;
double Saunder1 = 0.0;
double Saunder2 = 0.0;
double G_L_Comp = 1.0;
double G_C_Comp = 1.0;
double std_l = 0.0;
double std_a = 0.0;
double std_b = 0.0;

int16_t K2_InitFormulationCalc(int16_t T, const IlluminantTable* const* tables, const double* standard,
                               const ColPack_K2* base, double k1, double k2, double l, double c)
{
    mc::EngineGuard guard;
    if (!tables || !tables[0] || !standard || !base)
        return -1;
    G_Tipo_DE = T;
    Saunder1 = k1;
    Saunder2 = k2;
    G_L_Comp = l;
    G_C_Comp = c;
    // Three entries of tables are read here whatever the caller uses, so the array must have three
    // slots, and an unused second or third one can be null. Only the first is checked.
    for (int i = 0; i < kMathMaxIllum; ++i)
        G_illum[i] = i < 3 ? tables[i] : nullptr;
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w)
        G_StdSpet[w] = standard[w];
    G_DefaultColor = base;
    double v[10];
    if (valcol(standard, *tables[0], v) != 0) {
        std_l = std_a = std_b = 0.0;
        // A standard without a colour cannot be matched, except in the type that
        // carries its target as Lab values.
        return T == 200 ? 0 : -1;
    }
    std_l = v[CV_L];
    std_a = v[CV_A];
    std_b = v[CV_B];
    return 0;
}

int16_t K2_linsol(const double* standard, double* trial, double conc[kK2MaxColorants], int16_t n, int16_t mode,
                  int16_t T, const ColPack_K2* const* packs, const ColPack_K2* base,
                  const IlluminantTable* const* tables, double k1, double k2, double l, double c)
{
    mc::EngineGuard guard;
    // conc[n] holds the base, so n must stay one below the array size: 7 colorants fill indices 0
    // to 6 and the base takes 7.
    if (n < 1 || n >= kK2MaxColorants)
        return -1;
    const int16_t cmc = T != 0 ? 1 : 0;
    const int nwl = MathNumWl();

    struct Candidate {
        double conc[kK2MaxColorants] = {};
        double trial[kMathMaxWl] = {};
        double d = -1.0;
    };
    auto score = [&](Candidate& r) {
        PaintCalcfx(n, mode, T, r.conc, r.d, standard, r.trial, packs, base, tables, cmc, k1, k2, l, c, -1, nullptr,
                    nullptr);
    };
    // Clamps without rescaling, so the shares may no longer sum to 1: 0.7, -0.1, 0.4 becomes 0.7,
    // 0, 0.4, which sums to 1.1.
    auto dropNegatives = [&](Candidate& r) {
        for (int i = 0; i <= n; ++i)
            if (r.conc[i] < 0.0)
                r.conc[i] = 0.0;
    };

    Candidate mq, ed0, ed1, nl;
    // The first guess only decides at which concentrations the first least-squares pass reads K
    // and S. The solver then replaces all the shares, the base's included.
    for (int i = 0; i <= n; ++i)
        mq.conc[i] = 0.2;
    K2_linsol_MQ(standard, mq.conc, n, packs, base, k1, k2);
    dropNegatives(mq);
    score(mq);

    // Each linear solver starts from the clamped result of the one before, so the order of these
    // blocks affects the recipes found.
    std::memcpy(ed0.conc, mq.conc, sizeof ed0.conc);
    K2_linsol_ED(standard, ed0.conc, n, 0, packs, base, k1, k2);
    dropNegatives(ed0);
    score(ed0);

    std::memcpy(ed1.conc, ed0.conc, sizeof ed1.conc);
    K2_linsol_ED(standard, ed1.conc, n, 1, packs, base, k1, k2);
    dropNegatives(ed1);
    score(ed1);

    // The later of equal scores wins.
    const Candidate* best = &mq;
    if (ed0.d <= best->d)
        best = &ed0;
    if (ed1.d <= best->d)
        best = &ed1;
    std::memcpy(nl.conc, best->conc, sizeof nl.conc);
    // The simplex penalises any point on its lower bound of 0. Lifting the clamped zeros to 0.001
    // puts the start inside the box, where the objective is really evaluated.
    for (int i = 0; i <= n; ++i)
        if (nl.conc[i] < 0.001)
            nl.conc[i] = 0.001;
    const int16_t code =
        K2_linsol_NL(standard, nl.trial, nl.conc, n, packs, base, tables, cmc, k1, k2, l, c, -1, nullptr, T);
    // Only a converged refinement is scored. Any other code gets 99.99, so that recipe wins only
    // when the linear solutions score no better than that.
    if (code == 1)
        score(nl);
    else
        nl.d = 99.99;

    best = &mq;
    for (const Candidate* r : {&ed0, &ed1, &nl})
        if (r->d <= best->d)
            best = r;
    for (int i = 0; i <= n; ++i)
        conc[i] = best->conc[i];
    for (int w = 0; w < nwl; ++w)
        trial[w] = best->trial[w];
    return 0;
}

double PaintCalric(double* trial, int16_t n, double conc[kK2MaxColorants], const ColPack_K2* const* packs)
{
    mc::EngineGuard guard;
    if (n < 1 || n >= kK2MaxColorants || !packs || !G_DefaultColor || !G_illum[0])
        return -1.0;
    for (int i = 0; i < n; ++i)
        if (!packs[i])
            return -1.0;
    for (int i = 0; i < kK2MaxColorants; ++i)
        conc[i] = 0.0;
    K2_linsol(G_StdSpet, trial, conc, n, 0, G_Tipo_DE, packs, G_DefaultColor, G_illum, Saunder1, Saunder2, G_L_Comp,
              G_C_Comp);
    double d = -1.0;
    // K2_linsol does not hand back its score, so the kept recipe is evaluated once more. This call
    // passes 0 for cmc, while K2_linsol passes 1 for a nonzero type.
    PaintCalcfx(n, 0, G_Tipo_DE, conc, d, G_StdSpet, trial, packs, G_DefaultColor, G_illum, 0, Saunder1, Saunder2,
                G_L_Comp, G_C_Comp, -1, nullptr, nullptr);
    return d;
}
