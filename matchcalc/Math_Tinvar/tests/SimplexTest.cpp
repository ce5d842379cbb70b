/*
 * Runs the simplex minimiser on small functions with known minima and checks its result codes,
 * bounds and starting points. The bounds XMin and XMax are shared globals, so each test fills them
 * through Box before it calls K2_Simplex. Some tests also read the globals FObj, SimplexPoints and
 * CurrentStep after the call, and these describe the latest run only. The caller's pointer reaches
 * the objective unchanged, which lets a counter show how often it was evaluated.
 */
#include "matchcalc/Math_Tinvar/tests/TinvarTestUtil.h"

namespace {

struct Counted {
    int calls = 0;
};

double Bowl(int16_t, const double* x, void* a)
{
    // The context pointer is used without a check, so callers of Bowl must pass a Counted.
    ++static_cast<Counted*>(a)->calls;
    return (x[0] - 0.3) * (x[0] - 0.3);
}

double ShiftedQuadratic(int16_t n, const double* x, void*)
{
    double s = 0;
    // The curvature differs per coordinate and the minimum is at 0.1, 0.2, 0.3 and so on, so
    // swapped coordinates would show. The added 2 proves that best is the function value and not
    // just zero.
    for (int i = 0; i < n; ++i)
        s += (i + 1) * (x[i] - 0.1 * (i + 1)) * (x[i] - 0.1 * (i + 1));
    return s + 2.0;
}

double Rosenbrock(int16_t, const double* x, void*)
{
    return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
}

double Constant(int16_t, const double*, void*)
{
    return 4.0;
}

void Box(int n, double lo, double hi)
{
    for (int i = 0; i < n; ++i) {
        XMin[i] = lo;
        XMax[i] = hi;
    }
}

} // namespace

TEST(Simplex, OneDimensionalBowlConverges)
{
    Box(1, 0, 1);
    double x = 0.5, tol = 1e-6, best = -1;
    Counted c;
    EXPECT_EQ(K2_Simplex(&x, &tol, 1, best, 0.1, 0, 3000, Bowl, &c), 1);
    EXPECT_NEAR(x, 0.3, 1e-5);
    EXPECT_NEAR(best, 0.0, 1e-9);
    EXPECT_GT(c.calls, 0);
}

TEST(Simplex, ShiftedQuadraticInFourDimensions)
{
    Box(4, -1, 1);
    double x[4] = {0.5, 0.5, 0.5, 0.5}, tol[4] = {1e-7, 1e-7, 1e-7, 1e-7}, best = 0;
    EXPECT_EQ(K2_Simplex(x, tol, 4, best, 0.1, 0, 20000, ShiftedQuadratic, nullptr), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], 0.1 * (i + 1), 1e-5) << i;
    EXPECT_NEAR(best, 2.0, 1e-9);
}

TEST(Simplex, RosenbrockValleyWithinTolerance)
{
    Box(2, -2, 2);
    double x[2] = {-1.2, 1.0}, tol[2] = {1e-8, 1e-8}, best = 0;
    const int16_t code = K2_Simplex(x, tol, 2, best, 0.5, 0, 20000, Rosenbrock, nullptr);
    // The narrow curved valley may end the search with either code, so the position and value
    // below decide.
    EXPECT_TRUE(code == 1 || code == 3) << code;
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 2e-3);
    EXPECT_LT(best, 1e-6);
}

TEST(Simplex, NothingToDo)
{
    Box(1, 0, 1);
    double x = 0.5, tol = 1e-6, best = 9;
    Counted c;
    // A dimension of 0, or a step of 0 on the next line, returns before any evaluation, leaving x
    // and best as they were.
    EXPECT_EQ(K2_Simplex(&x, &tol, 0, best, 0.1, 0, 10, Bowl, &c), 0);
    EXPECT_EQ(K2_Simplex(&x, &tol, 1, best, 0.0, 0, 10, Bowl, &c), 0);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(best, 9);
    EXPECT_EQ(c.calls, 0);
}

TEST(Simplex, ArgumentCheck)
{
    // Room for 22 values, one more than the bounds hold, so that the oversized count can be
    // passed.
    double x[22] = {}, tol[22] = {}, best = 0;
    Box(21, 0, 1);
    for (double& t : tol)
        t = 0.01;
    EXPECT_EQ(K2_Simplex(x, tol, 22, best, 0.1, 1, 10, Constant, nullptr), -1);
    EXPECT_EQ(K2_Simplex(x, tol, 22, best, 0.1, 0, 10, Constant, nullptr), -1); // arrays hold 21
    tol[0] = 0.2;                                                               // above the step
    // The sixth argument is 1 here, which asks for the argument check; a tolerance of 0.2 against
    // a step of 0.1 is refused.
    EXPECT_EQ(K2_Simplex(x, tol, 1, best, 0.1, 1, 10, Constant, nullptr), -1);
    tol[0] = 0.01;
    // 0.995 + 0.01 = 1.005 lies beyond the upper bound of 1.
    XMin[0] = 0.995; // lower bound plus tolerance reaches the upper bound
    EXPECT_EQ(K2_Simplex(x, tol, 1, best, 0.1, 1, 10, Constant, nullptr), -1);
    XMin[0] = 0;
    x[0] = 0.5;
    EXPECT_EQ(K2_Simplex(x, tol, 1, best, 0.1, 1, 10, Constant, nullptr), 0);
}

TEST(Simplex, ConstantObjectiveIsDegenerateAtOnce)
{
    Box(2, 0, 1);
    double x[2] = {0.5, 0.5}, tol[2] = {1e-6, 1e-6}, best = 0;
    EXPECT_EQ(K2_Simplex(x, tol, 2, best, 0.1, 0, 100, Constant, nullptr), 0);
    EXPECT_EQ(CurrentStep, 0);
    EXPECT_EQ(best, 4.0);
    // Vertex 0 is the lowest of equal values: the minus point of coordinate 0.
    EXPECT_NEAR(x[0], 0.4, 1e-12);
    EXPECT_NEAR(x[1], 0.5, 1e-12);
}

TEST(Simplex, BoundaryPointsScoreThePenalty)
{
    Box(1, 0, 1);
    double x = 1.0, tol = 1e-6, best = 0;
    Counted c;
    // A limit of 0 iterations leaves the starting simplex in place for inspection. Of its three
    // candidate points only two reach Bowl, because the one on the bound gets the penalty instead
    // of a call.
    K2_Simplex(&x, &tol, 1, best, 0.1, 0, 0, Bowl, &c);
    EXPECT_EQ(FObj[1], kSimplexPenalty); // the start point itself, on the box
    EXPECT_EQ(c.calls, 2);               // the lowered plus point and the minus point
}

TEST(Simplex, IterationLimitEndsTheSearch)
{
    Box(1, 0, 1);
    double x = 0.9, tol = 1e-9, best = 0;
    Counted c;
    const int16_t code = K2_Simplex(&x, &tol, 1, best, 0.05, 0, 1, Bowl, &c);
    EXPECT_TRUE(code == 2 || code == 3) << code;
    // The limit of 1 is counted in completed steps, so exactly one must be recorded.
    EXPECT_EQ(CurrentStep, 1);
}

TEST(Simplex, LoweredPlusPointIsKeptWhenItScoresBetter)
{
    // Start 0.95 in (0, 1) with step 0.1: the plus point 1.05 is lowered to
    // 1 - 0.001 and beats the minus point 0.85 on a function rising to the left.
    Box(1, 0, 1);
    // A lambda without captures converts to the plain function pointer the minimiser expects.
    auto rising = [](int16_t, const double* x, void*) { return -x[0]; };
    double x = 0.95, tol = 0.001, best = 0;
    K2_Simplex(&x, &tol, 1, best, 0.1, 0, 0, rising, nullptr);
    EXPECT_DOUBLE_EQ(SimplexPoints[0][0], 0.999);
    // The lowered point scores -0.999 against -0.85 for the minus point, and the smaller value
    // wins.
    EXPECT_DOUBLE_EQ(FObj[0], -0.999);
}
