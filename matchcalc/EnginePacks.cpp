/*
 * Copies colour-file absorption and scattering rows into the packs the formulation engine works
 * on.
 */
#include "matchcalc/EnginePacks.h"

#include <algorithm>

void FillColor(ColPack_K2& p, const TSKes& t, int nwl, bool strength, bool limits)
{
    // The clamp keeps row 0 as the last level even when a record has more tints than the pack can
    // hold. With three tints the source rows are 1, 2, 3, 0.
    p.NumLevels = std::int16_t(std::clamp<int>(t.NumLevels + 1, 1, kK2MaxLevels));
    p.MinConc = limits ? t.MinConc : 0.0;
    p.MaxConc = limits ? t.MaxConc : 0.0;
    p.FixedConc = -1.0;
    const int last = p.NumLevels - 1;
    for (int l = 0; l <= last; ++l) {
        const size_t src = l < last ? size_t(l + 1) : 0;
        for (int w = 0; w < nwl; ++w) {
            p.K[l][w] = t.K[src][size_t(w)];
            p.S[l][w] = t.S[src][size_t(w)];
        }
        p.LevelConc[l] = t.LevelConc[src];
    }
    if (strength && t.StrengthFactor > 0.0 && t.StrengthFactor != 1.0)
        for (int l = 0; l <= last; ++l)
            for (int w = 0; w < nwl; ++w)
                p.K[l][w] *= t.StrengthFactor;
}

void FillWhite(ColPack_K2& p, const TSKes& t, int nwl, bool strength)
{
    p.NumLevels = 1;
    for (int w = 0; w < nwl; ++w) {
        p.K[0][w] = t.K[0][size_t(w)];
        p.S[0][w] = t.S[0][size_t(w)];
    }
    p.LevelConc[0] = t.LevelConc[0];
    p.FixedConc = -1.0;
    // A factor of zero or less counts as not given and leaves S unscaled.
    if (strength && t.StrengthFactor > 0.0 && t.StrengthFactor != 1.0)
        for (int w = 0; w < nwl; ++w)
            p.S[0][w] *= t.StrengthFactor;
}
