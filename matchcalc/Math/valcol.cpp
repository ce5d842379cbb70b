// Tristimulus values and CIELAB of a reflectance spectrum.
#include "matchcalc/Math/colmath.h"

#include <cmath>

// Reflectance is in percent: a constant 100 gives the plain sum of the weights. On refusal only
// err is written.
void cie64(const double* refl, const IlluminantTable& table, double& X, double& Y, double& Z, int16_t& err)
{
    const int nwl = MathNumWl();
    double x = 0.0, y = 0.0, z = 0.0;
    for (int w = 0; w < nwl; ++w) {
        const double r = refl[w];
        if (!(r > 0.0)) { // also refuses a value that is not a number
            err = -1;
            return;
        }
        x += r * table.WX[w] / 100.0;
        y += r * table.WY[w] / 100.0;
        z += r * table.WZ[w] / 100.0;
    }
    // Written only after the last wavelength has passed, so a refused spectrum never leaves
    // partial sums behind.
    X = x;
    Y = y;
    Z = z;
    err = 0;
}

void Cal_h_da_ab(double a, double b, double& h)
{
    // The axes are handled first: this avoids dividing by a zero a, and gives a neutral colour
    // (both zero) hue 0.
    if (b == 0.0) {
        h = a < 0.0 ? 180.0 : 0.0;
        return;
    }
    if (a == 0.0) {
        h = b > 0.0 ? 90.0 : 270.0;
        return;
    }
    // atan covers only -90 to 90, so the signs choose the quadrant: (-1, 1) gives -45 + 180 = 135,
    // (1, -1) gives -45 + 360 = 315.
    const double t = std::atan(b / a) * 180.0 / kMathPi;
    if (a < 0.0)
        h = t + 180.0;
    else if (b < 0.0)
        h = t + 360.0;
    else
        h = t;
}

namespace {

double LabF(double t)
{
    return t <= 0.008856 ? 7.787 * t + 16.0 / 116.0 : std::cbrt(t);
}

} // namespace

int16_t cie76(const IlluminantTable& table, double X, double Y, double Z, double& L, double& a, double& b, double& C,
              double& h)
{
    const double x = X / table.SumX;
    const double y = Y / table.SumY;
    const double z = Z / table.SumZ;
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    // Uses the same threshold as LabF, so L and the a, b terms change branch together for y.
    L = y <= 0.008856 ? 903.3 * y : 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
    C = std::sqrt(a * a + b * b);
    Cal_h_da_ab(a, b, h);
    return 0;
}

int16_t valcol(const double* refl, const IlluminantTable& table, double out[10])
{
    double X = 0.0, Y = 0.0, Z = 0.0;
    int16_t err = 0;
    cie64(refl, table, X, Y, Z, err);
    // Leaves before out is touched, so callers keep their old values on -1.
    if (err != 0)
        return -1;
    cie76(table, X, Y, Z, out[CV_L], out[CV_A], out[CV_B], out[CV_C], out[CV_H]);
    out[CV_X] = X;
    out[CV_Y] = Y;
    out[CV_Z] = Z;
    const double sum = X + Y + Z;
    out[CV_x] = X / sum;
    out[CV_y] = Y / sum;
    return 0;
}
