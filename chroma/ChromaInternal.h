// What the parts of the library share and the tests reach; nothing here is
// visible outside the library.
#pragma once

#include "chroma/ovChroma.h"

#include <array>
#include <string_view>

namespace chroma {

// Reference white of XYZ <-> CIELAB (D65, 10-degree observer).
constexpr double kXn = 94.80362537764351;
constexpr double kYn = 100.0;
constexpr double kZn = 107.3111782477341;

// TRUE when |a - b| is below 0.001: recognises table entries.
bool IsNear(double a, double b);

struct PhosphorSet {
    const char* name; // Windows-1252
    double xr, yr, xg, yg, xb, yb;
};
struct WhitePoint {
    const char* meaning;
    double xw, yw;
};
extern const std::array<PhosphorSet, OV_PHOSPHOR_SETS> kPhosphorSets;
extern const std::array<WhitePoint, OV_WHITE_POINTS> kWhitePoints;

// First phosphor set matching the profile within 0.001, or -1.
int FindPhosphorSet(const MonitorProfile* profile);

// The monitor's RGB <-> XYZ matrices (row-major 3 x 3).
struct RgbModel {
    double toXyz[9];   // N: linear RGB (0..1) to XYZ (white Y = 100)
    double fromXyz[9]; // N^-1
};
// false when the phosphors or the white give no invertible model.
bool BuildRgbModel(const MonitorProfile& profile, RgbModel& model);

// Linear channels of XYZ through N^-1 to a screen colour: scaled into the
// gamut (outOfGamut set when it had to be), gamma, bytes.
uint32_t LinearToScreen(double rgb[3], const GammaValues* gamma, int* outOfGamut);

// The calibration dialog's test colours (CIELAB).
extern const LabValue kTestColors[18];

} // namespace chroma
