// Fixtures of the Kubelka-Munk and solver tests, over the colour
// mathematics fixtures.
#pragma once

#include "matchcalc/Math/tests/MathTestUtil.h"
#include "matchcalc/Math_Tinvar/k2.h"

namespace mtest {

// A one-level pack with the given K and S at every wavelength of the range.
template <class FK, class FS> ColPack_K2 Pack(FK k, FS s)
{
    ColPack_K2 p;
    p.NumLevels = 1;
    p.LevelConc[0] = 1.0;
    for (int w = 0; w < kMathMaxWl; ++w) {
        p.K[0][w] = k(w);
        p.S[0][w] = s(w);
    }
    return p;
}

} // namespace mtest
