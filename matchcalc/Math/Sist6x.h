// Small dense linear systems of the recipe solvers (up to 8 unknowns), by
// determinants: cheap at this size and robust to a singular matrix.
#pragma once

#include <cstdint>

constexpr int kSistMaxN = 8;

// Determinant of the leading n×n block of A (rows of 8). A zero pivot gives
// 1e-12 when zeroPivot is 1, else 0. n outside 1..8 gives 0.
double det6(const double A[][kSistMaxN], int16_t n, int16_t zeroPivot);

// Solves A·x = b by Cramer's rule. A singular matrix counts as having
// determinant 1e-12, so x is 0 where the numerator vanishes and very large
// elsewhere. n outside 1..8 leaves x untouched.
void sist6x(const double A[][kSistMaxN], const double* b, double* x, int16_t n);
