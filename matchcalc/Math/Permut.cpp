// Colorant combinations of the first-match search.
#include "matchcalc/Math/colmath.h"

#include "matchcalc/Math/EngineGuard.h"

namespace {

constexpr int kMaxK = 15;
int16_t Counters[kMaxK + 1] = {}; // c[1..k], kept between calls

} // namespace

int32_t combin(int16_t n, int16_t k)
{
    if (n < 1 || k < 1 || n < k)
        return -1;
    // Built up exactly as C(n-k+i, i); the quotient of three factorials in
    // doubles truncates to one less from n = 24 on.
    if (k > n - k)
        k = static_cast<int16_t>(n - k);
    int64_t r = 1;
    for (int i = 1; i <= k; ++i) {
        r = r * (n - k + i) / i;
        if (r > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(r);
}

void permut(int16_t n, int16_t k, int16_t* idx, int16_t& state)
{
    mc::EngineGuard guard;
    if (k < 1 || k > kMaxK) {
        state = 1;
        return;
    }
    int16_t* c = Counters;
    if (state == -1) {
        for (int i = 1; i <= k; ++i)
            c[i] = static_cast<int16_t>(i);
        state = 0;
    } else {
        ++c[k];
    }
    for (int j = k; j >= 1; --j) {
        if (c[j] <= n - k + j)
            continue;
        if (j == 1) {
            state = 1;
        } else {
            ++c[j - 1];
            for (int i = j; i <= k; ++i)
                c[i] = static_cast<int16_t>(c[i - 1] + 1);
        }
    }
    for (int i = 1; i <= k; ++i)
        idx[i - 1] = static_cast<int16_t>(c[i] - 1);
}
