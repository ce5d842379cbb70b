// The measurement pages' class names, as the page registry and the
// sequences that open them by name spell them.
#pragma once

namespace measpages {
inline constexpr const char* kMeasChild = "CMeasChild";         // measuring a sample
inline constexpr const char* kSpecChild = "CSpecChild";         // stored measurements
inline constexpr const char* kSpecMenuChild = "CSpecMenuChild"; // the spectrophotometer menu
inline constexpr const char* kQualityChild = "CQualityChild";   // a batch against its standard
} // namespace measpages
