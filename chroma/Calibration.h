// Where the monitor calibration is kept.
#pragma once

namespace chroma {

constexpr const char* kCalibrationKey = "Software\\Olvaro\\Chromavel";

} // namespace chroma
