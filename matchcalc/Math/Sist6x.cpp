// Determinants and Cramer's rule for the recipe solvers.
#include "matchcalc/Math/Sist6x.h"

#include <cmath>

double det6(const double A[][kSistMaxN], int16_t n, int16_t zeroPivot)
{
    if (n < 1 || n > kSistMaxN)
        return 0.0;
    double M[kSistMaxN][kSistMaxN];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            M[r][c] = A[r][c];
    // Columns are never swapped; parity tracks the sign instead. Each row adds the unused columns
    // up to and including its pivot, and starting at n cancels the pivots' own counts. For rows
    // (0, 1) and (1, 0) it goes 2, 4, 5: odd, so the determinant is -1.
    bool used[kSistMaxN] = {};
    int parity = n;
    double det = 1.0;
    for (int r = 0; r < n; ++r) {
        int p = 0;
        double big = -1.0;
        for (int c = 0; c < n; ++c) {
            if (std::fabs(M[r][c]) >= big) { // on equal values the later column
                big = std::fabs(M[r][c]);
                p = c;
            }
        }
        for (int c = 0; c <= p; ++c)
            if (!used[c])
                ++parity;
        used[p] = true;
        const double pivot = M[r][p];
        if (pivot == 0.0)
            return zeroPivot == 1 ? 1e-12 : 0.0;
        det *= pivot;
        for (int c = 0; c < n; ++c)
            M[r][c] /= pivot;
        for (int rr = r + 1; rr < n; ++rr) {
            // Copied first, because the loop below turns M[rr][p] into zero. Used columns thus
            // hold zeros in later rows and cannot supply a non-zero pivot.
            const double e = M[rr][p];
            if (e == 0.0)
                continue;
            for (int c = 0; c < n; ++c)
                M[rr][c] -= M[r][c] * e;
        }
    }
    return parity % 2 != 0 ? -det : det;
}

void sist6x(const double A[][kSistMaxN], const double* b, double* x, int16_t n)
{
    if (n < 1 || n > kSistMaxN)
        return;
    const double D = det6(A, n, 1);
    double W[kSistMaxN][kSistMaxN];
    for (int j = 0; j < n; ++j) {
        // W is rebuilt for each unknown with b in column j. Since b is read again after x[j] is
        // written, the two arrays must not overlap. For rows (2, 1), (1, 3) and b = (3, 5), D is 5
        // and x is (0.8, 1.4).
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                W[r][c] = c == j ? b[r] : A[r][c];
        x[j] = det6(W, n, 0) / D;
    }
}
