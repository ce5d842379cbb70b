// Nelder-Mead downhill simplex over at most 21 variables inside an open box.
// The box (XMin, XMax) is module state the caller fills before each call;
// one minimisation at a time per process, and the objective must not call
// K2_Simplex itself.
#pragma once

#include <cstdint>

constexpr int kSimplexMaxN = 21;

// Objective: value at x (n coordinates); `args` is the caller's, untouched.
using SimplexObjective = double (*)(int16_t n, const double* x, void* args);

extern double SimplexPoints[kSimplexMaxN + 1][kSimplexMaxN];
extern double FObj[kSimplexMaxN + 1];
extern double PBar[kSimplexMaxN];
extern double PStar[kSimplexMaxN];
extern double PStarStar[kSimplexMaxN];
extern double XMin[kSimplexMaxN];
extern double XMax[kSimplexMaxN];
extern int32_t CurrentStep;

// Penalty of a point on or outside the box.
constexpr double kSimplexPenalty = 10000.0;

// Minimises f from `point` (in: start, out: best vertex).
// Result: -1 argument check failed (check non-zero), or n outside 0..21;
//          0 nothing done (n or step 0) or a degenerate simplex;
//          1 converged (every coordinate's spread within its tolerance);
//          2 iteration limit reached;
//          3 iteration limit reached with the vertex values' deviation < 1e-7.
// On 1, 2, 3 and a degenerate 0, point and best hold the lowest vertex.
int16_t K2_Simplex(double* point, const double* tolerance, int16_t n, double& best, double step, int16_t check,
                   int16_t maxIterations, SimplexObjective f, void* args);
