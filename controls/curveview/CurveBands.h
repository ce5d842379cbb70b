// The two band pictures of the curve control, made here: the hue band
// under the wavelength axis (bitmap 201) and the lightness band beside the
// value axis (bitmap 202).
#pragma once

#include <QImage>

namespace curveview {

// The colours of the spectrum from 400 nm (left) to 700 nm (right).
QImage HueBand();
// White at the top to black at the bottom.
QImage LumBand();

} // namespace curveview
