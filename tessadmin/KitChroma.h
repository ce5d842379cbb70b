// The colour conversions of ovChroma, bound by name at their first use from
// libovChroma.so beside the program (an absolute path, never a search
// path). Without the library a colour converts to black.
#pragma once

#include <cstdint>
#include <string>

// Screen colour (red in the low byte) to L*, a*, b* with the kit's monitor
// profile; `gamma` is one value for all three channels, or null to take the
// channels as linear. False (and 0, 0, 0) without the library.
bool KitRGBToLab(uint32_t rgb, const double* gamma, double lab[3]);
// L*, a*, b* to a screen colour with the kit's monitor profile and gamma
// values; black without the library or for a colour it cannot convert.
uint32_t KitLabToRGB(const double lab[3]);

// Tests: bind from this file instead ("" goes back to the program's).
void SetChromaLibrary(const std::string& path);
