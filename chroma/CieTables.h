// The library's built-in colorimetric tables.
#pragma once

namespace chroma {

// 5 nm grid from 380 to 780 nm (CieTables.cpp, generated).
constexpr int kCieFirst = 380;
constexpr int kCieLast = 780;
constexpr int kCieStep = 5;
constexpr int kCieRows = (kCieLast - kCieFirst) / kCieStep + 1;

extern const double kD65[kCieRows];
extern const double kObserver10[kCieRows][3];
extern const double kObserver2[kCieRows][3];

// D65 / 10-degree weighting factors for 400 to 700 nm (WX, WY, WZ).
extern const double kWeights10nm[31][3];
extern const double kWeights20nm[16][3];

} // namespace chroma
