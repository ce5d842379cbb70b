// Small row-major matrix helpers for the monitor model.
#include "chroma/ChromaInternal.h"

#include <vector>

extern "C" {

// Column counts come before row counts in the arguments. The result has rowsA rows and colsB
// columns, so a 3 by 3 matrix times a column of three is called with 3, 3 and 1, 3 and fills three
// doubles. A refusal answers 0 and leaves out untouched.
int MatMultiply(double* out, const double* a, int colsA, int rowsA, const double* b, int colsB, int rowsB)
{
    if (!out || !a || !b || colsA != rowsB || colsA < 1 || rowsA < 1 || colsB < 1)
        return 0;
    // out may be one of the inputs.
    std::vector<double> r(size_t(rowsA) * size_t(colsB), 0.0);
    for (int i = 0; i < rowsA; ++i)
        for (int j = 0; j < colsB; ++j) {
            double s = 0;
            for (int k = 0; k < colsA; ++k)
                s += a[i * colsA + k] * b[k * colsB + j];
            r[size_t(i) * colsB + j] = s;
        }
    for (size_t i = 0; i < r.size(); ++i)
        out[i] = r[i];
    return 1;
}

void MatTranspose(double* out, const double* in, int n)
{
    if (!out || !in || n < 1)
        return;
    std::vector<double> r(size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            r[size_t(j) * n + i] = in[i * n + j];
    for (size_t i = 0; i < r.size(); ++i)
        out[i] = r[i];
}

// The kept elements are packed without gaps into (n - 1) x (n - 1) doubles. They are gathered
// first, so out may be in; bad arguments leave out as it was.
void MatMinor(double* out, const double* in, int n, int row, int column)
{
    if (!out || !in || n < 2 || row < 0 || row >= n || column < 0 || column >= n)
        return;
    std::vector<double> r;
    r.reserve(size_t(n - 1) * (n - 1));
    for (int i = 0; i < n; ++i) {
        if (i == row)
            continue;
        for (int j = 0; j < n; ++j)
            if (j != column)
                r.push_back(in[i * n + j]);
    }
    for (size_t i = 0; i < r.size(); ++i)
        out[i] = r[i];
}

double MatDeterminant(const double* in, int n)
{
    if (!in || n < 1)
        return -1.0;
    if (n == 1)
        return in[0];
    if (n == 2)
        return in[0] * in[3] - in[1] * in[2];
    if (n == 3)
        return in[0] * in[4] * in[8] + in[1] * in[5] * in[6] + in[2] * in[3] * in[7] - in[2] * in[4] * in[6] -
               in[0] * in[5] * in[7] - in[1] * in[3] * in[8];
    // Larger matrices expand along row 0. Each recursion level has its own minor buffer,
    // overwritten per column, and the work grows factorially with n.
    std::vector<double> minor(size_t(n - 1) * (n - 1));
    double det = 0;
    for (int j = 0; j < n; ++j) {
        MatMinor(minor.data(), in, n, 0, j);
        const double term = in[j] * MatDeterminant(minor.data(), n - 1);
        det += (j % 2 == 0) ? term : -term;
    }
    return det;
}

int MatInverse(double* out, const double* in, int n, int m)
{
    if (!out || !in || n != m || n <= 1)
        return 0;
    const double det = MatDeterminant(in, n);
    // Only an exact 0 is refused. A nearly singular matrix or one holding NaN gets through, which
    // is why BuildRgbModel tests its results for finite numbers.
    if (det == 0.0)
        return 0;
    // All of in is read into cof before out is written, which lets out be in.
    std::vector<double> cof(size_t(n) * n);
    std::vector<double> minor(size_t(n - 1) * (n - 1));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            MatMinor(minor.data(), in, n, i, j);
            const double c = MatDeterminant(minor.data(), n - 1);
            cof[size_t(i) * n + j] = ((i + j) % 2 == 0) ? c : -c;
        }
    // Inverse = adjugate (transposed cofactors) / determinant.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out[i * n + j] = cof[size_t(j) * n + i] / det;
    return 1;
}

} // extern "C"
