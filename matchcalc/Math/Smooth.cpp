// Resampling of 400-700 nm spectra between the 10 and 20 nm grids.
#include "matchcalc/Math/colmath.h"

void StratchSpettro(int16_t outStep, double* out, int16_t inStep, const double* in)
{
    if (outStep == inStep) {
        const int n = inStep == 10 ? 31 : 16;
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    } else if (inStep == 10 && outStep == 20) {
        // Takes every second value without averaging.
        for (int i = 0; i < 16; ++i)
            out[i] = in[2 * i];
    } else if (inStep == 20 && outStep == 10) {
        // Puts the coarse values on the even places; the odd ones are provisional until the next
        // loop replaces them with their neighbours' mean, so 40 and 50 give 45 between them.
        for (int i = 0; i < 31; ++i)
            out[i] = in[i / 2];
        for (int i = 1; i < 31; i += 2)
            out[i] = (out[i - 1] + out[i + 1]) / 2.0;
    }
}
