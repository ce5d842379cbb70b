// Saunderson surface correction and K/S of a measured reflectance.
#include "matchcalc/Math_Tinvar/paintfx.h"

// Turns measured percent reflectance into the internal reflectance fraction. It is the algebraic
// inverse of desaunder, apart from the floors in both.
void saunderson(const double* refl, double* rho, double k1, double k2)
{
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w) {
        const double r = refl[w] / 100.0;
        double v = (r - k1) / (1.0 - k1 - k2 * (1.0 - r));
        // The floor keeps calcks from dividing by zero and caps K/S near 4999, since 0.9999
        // squared over 0.0002 is about that.
        if (v <= 0.0)
            v = 0.0001;
        rho[w] = v;
    }
}

void desaunder(const double* rho, double* refl, double k1, double k2)
{
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w) {
        double v = 100.0 * (k1 + rho[w] * (1.0 - k1 - k2)) / (1.0 - k2 * rho[w]);
        if (v <= 0.0)
            v = 0.0001;
        refl[w] = v;
    }
}

void calcks(const double* refl, double* ks, double k1, double k2)
{
    double rho[kMathMaxWl];
    saunderson(refl, rho, k1, k2);
    const int nwl = MathNumWl();
    // The Kubelka-Munk function for an opaque layer: rho 0.5 gives 0.25 / 1.0 = 0.25.
    for (int w = 0; w < nwl; ++w)
        ks[w] = (1.0 - rho[w]) * (1.0 - rho[w]) / (2.0 * rho[w]);
}
