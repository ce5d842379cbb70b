// Nelder-Mead downhill simplex inside an open box.
#include "matchcalc/Math_Tinvar/Simplex.h"

#include "matchcalc/Math/EngineGuard.h"

#include <cmath>

// Row i is one vertex and FObj[i] its value. Only the first N+1 rows and N columns are in use, and
// the two arrays must be updated together.
double SimplexPoints[kSimplexMaxN + 1][kSimplexMaxN] = {};
double FObj[kSimplexMaxN + 1] = {};
double PBar[kSimplexMaxN] = {};
double PStar[kSimplexMaxN] = {};
double PStarStar[kSimplexMaxN] = {};
double XMin[kSimplexMaxN] = {};
double XMax[kSimplexMaxN] = {};
int32_t CurrentStep = 0;

namespace {

int N = 0;
SimplexObjective Objective = nullptr;
void* Args = nullptr;

// The only caller of the objective: points on or outside the box score the
// penalty without reaching it.
double Sibeg(const double* x)
{
    for (int i = 0; i < N; ++i)
        if (x[i] <= XMin[i] || x[i] >= XMax[i])
            return kSimplexPenalty;
    return Objective(static_cast<int16_t>(N), x, Args);
}

bool ArgumentsOk(const double* tol, double step)
{
    for (int i = 0; i < N; ++i) {
        // The negated comparisons also reject a bound that is not a number. The tolerance must fit
        // inside the box because InitCalc uses it to pull probes back from the bounds.
        if (!(XMax[i] > XMin[i]) || tol[i] > step || !(XMax[i] - tol[i] > XMin[i]) || !(XMin[i] + tol[i] < XMax[i]))
            return false;
    }
    return true;
}

// Builds vertex i by moving coordinate i of the start one step up and one step down and keeping
// the lower value; a tie keeps the downward move. The start itself becomes vertex N.
void InitCalc(const double* x, const double* tol, double step)
{
    for (int i = 0; i < N; ++i) {
        double* v = SimplexPoints[i];
        for (int j = 0; j < N; ++j)
            v[j] = x[j];
        double plus = x[i] + step;
        // A probe beyond the bound would only score the penalty, so it is moved one tolerance
        // inside: with x 1.05, step 0.1 and bound 1.1, 1.15 becomes 1.1 minus the tolerance.
        if (plus > XMax[i])
            plus = XMax[i] - tol[i];
        v[i] = plus;
        const double fPlus = Sibeg(v);
        double minus = x[i] - step;
        if (minus < XMin[i])
            minus = XMin[i] + tol[i];
        v[i] = minus;
        const double fMinus = Sibeg(v);
        // The row still holds the downward probe at this point, so only the other branch has to
        // write the coordinate back.
        if (fMinus <= fPlus) {
            FObj[i] = fMinus;
        } else {
            v[i] = plus;
            FObj[i] = fPlus;
        }
    }
    for (int j = 0; j < N; ++j)
        SimplexPoints[N][j] = x[j];
    FObj[N] = Sibeg(SimplexPoints[N]);
}

// Finds the worst vertex h and the best vertex l. Ties keep the lower index, so h equals l only
// when all the values are equal.
void MinMax(int& h, int& l)
{
    h = 0;
    l = 0;
    for (int i = 1; i <= N; ++i) {
        if (FObj[i] > FObj[h])
            h = i;
        if (FObj[i] < FObj[l])
            l = i;
    }
}

// Convergence is judged by the spread of the coordinates, not of the values, so a flat region does
// not count as converged while the simplex is still wide.
bool MinimumReached(const double* tol)
{
    for (int j = 0; j < N; ++j) {
        double lo = SimplexPoints[0][j], hi = lo;
        for (int i = 1; i <= N; ++i) {
            lo = std::fmin(lo, SimplexPoints[i][j]);
            hi = std::fmax(hi, SimplexPoints[i][j]);
        }
        if (hi - lo > tol[j])
            return false;
    }
    return true;
}

// The worst vertex is left out, which leaves N points to average.
void CalcCentroid(int h)
{
    for (int j = 0; j < N; ++j) {
        double s = 0.0;
        for (int i = 0; i <= N; ++i)
            if (i != h)
                s += SimplexPoints[i][j];
        PBar[j] = s / N;
    }
}

double Reflection(int h)
{
    for (int j = 0; j < N; ++j)
        PStar[j] = PBar[j] + (PBar[j] - SimplexPoints[h][j]);
    return Sibeg(PStar);
}

// Goes three times as far from the centroid as the reflection did: with the centroid at 1 and the
// worst vertex at 0, the reflection is 2 and the expansion 4.
double Expansion()
{
    for (int j = 0; j < N; ++j)
        PStarStar[j] = PStar[j] + 2.0 * (PStar[j] - PBar[j]);
    return Sibeg(PStarStar);
}

// Halves the distance between row h and the centroid. If the reflected point has just replaced row
// h, the result lies on the reflected side: 1.5 instead of 0.5 for centroid 1 and worst vertex 0.
double Contraction(int h)
{
    for (int j = 0; j < N; ++j)
        PStarStar[j] = PBar[j] + 0.5 * (SimplexPoints[h][j] - PBar[j]);
    return Sibeg(PStarStar);
}

void SetPStar(int h, double f)
{
    for (int j = 0; j < N; ++j)
        SimplexPoints[h][j] = PStar[j];
    FObj[h] = f;
}

void SetPStarStar(int h, double f)
{
    for (int j = 0; j < N; ++j)
        SimplexPoints[h][j] = PStarStar[j];
    FObj[h] = f;
}

void Shrink(int l)
{
    // The best row is itself rewritten in the loop below, so its coordinates are copied first.
    // Averaging it with its own copy leaves it in place.
    double best[kSimplexMaxN];
    for (int j = 0; j < N; ++j)
        best[j] = SimplexPoints[l][j];
    for (int i = 0; i <= N; ++i) {
        for (int j = 0; j < N; ++j)
            SimplexPoints[i][j] = (SimplexPoints[i][j] + best[j]) / 2.0;
        FObj[i] = Sibeg(SimplexPoints[i]);
    }
}

void TakeVertex(int l, double* point, double& best)
{
    for (int j = 0; j < N; ++j)
        point[j] = SimplexPoints[l][j];
    best = FObj[l];
}

} // namespace

int16_t K2_Simplex(double* point, const double* tolerance, int16_t n, double& best, double step, int16_t check,
                   int16_t maxIterations, SimplexObjective f, void* args)
{
    mc::EngineGuard guard;
    // The vertex arrays hold 21 coordinates whether or not the caller asked
    // for the argument check.
    if (n < 0 || n > kSimplexMaxN)
        return -1;
    // The helpers read these three variables, so they must be set before ArgumentsOk runs.
    N = n;
    Objective = f;
    Args = args;
    if (check != 0 && !ArgumentsOk(tolerance, step))
        return -1;
    if (n == 0 || step == 0.0)
        return 0;

    InitCalc(point, tolerance, step);
    CurrentStep = 0;
    int h = 0, l = 0;
    while (CurrentStep < maxIterations) {
        MinMax(h, l);
        // Tested before the h == l case, so a simplex that is both small and flat reports 1 rather
        // than the degenerate 0.
        if (MinimumReached(tolerance)) {
            TakeVertex(l, point, best);
            return 1;
        }
        if (h == l) {
            TakeVertex(l, point, best);
            return 0;
        }
        CalcCentroid(h);
        const double fStar = Reflection(h);
        if (fStar < FObj[l]) {
            const double fStarStar = Expansion();
            // The expansion is compared with the best vertex, not with the reflection: with best
            // 5, reflection 2 and expansion 4, the expansion is taken.
            if (fStarStar < FObj[l])
                SetPStarStar(h, fStarStar);
            else
                SetPStar(h, fStar);
        } else {
            bool belowOther = false;
            // Looks for a vertex other than h that is no better than the reflection. If there is
            // one, replacing h does not leave the new point as the sole worst, and no contraction
            // is needed.
            for (int i = 0; i <= N && !belowOther; ++i)
                if (i != h && FObj[i] >= fStar)
                    belowOther = true;
            if (belowOther) {
                SetPStar(h, fStar);
            } else {
                // Storing the reflection first changes both the point that Contraction starts from
                // and the value its result has to match or beat.
                if (fStar <= FObj[h])
                    SetPStar(h, fStar);
                const double fStarStar = Contraction(h);
                if (fStarStar <= FObj[h])
                    SetPStarStar(h, fStarStar);
                else
                    Shrink(l);
            }
        }
        ++CurrentStep;
    }

    MinMax(h, l);
    TakeVertex(l, point, best);
    double mean = 0.0;
    for (int i = 0; i <= N; ++i)
        mean += FObj[i];
    mean /= N + 1;
    double var = 0.0;
    for (int i = 0; i <= N; ++i)
        var += (FObj[i] - mean) * (FObj[i] - mean);
    // The root mean square deviation of the N+1 values tells a search that has flattened out (3)
    // from one that was still improving (2).
    return std::sqrt(var / (N + 1)) < 1e-7 ? 3 : 2;
}
