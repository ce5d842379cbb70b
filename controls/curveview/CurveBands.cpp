/*
 * Draws two fixed gradient images pixel by pixel, a spectrum running across and a grey ramp
 * running down, each computed afresh on every call.
 */
#include "controls/curveview/CurveBands.h"

#include <algorithm>
#include <cmath>

namespace curveview {

namespace {

// An approximate colour of monochromatic light, faded toward the ends of
// the visible range.
QRgb Wavelength(double nm)
{
    double r = 0, g = 0, b = 0;
    // Each branch ramps one channel linearly so that neighbouring branches meet: at 490 nm both
    // sides give full green and blue.
    if (nm < 440) {
        r = (440 - nm) / 60;
        b = 1;
    } else if (nm < 490) {
        g = (nm - 440) / 50;
        b = 1;
    } else if (nm < 510) {
        g = 1;
        b = (510 - nm) / 20;
    } else if (nm < 580) {
        r = (nm - 510) / 70;
        g = 1;
    } else if (nm < 645) {
        r = 1;
        g = (645 - nm) / 65;
    } else {
        r = 1;
    }
    // Brightness drops below 420 nm and above 680 nm. At 400 nm the factor is 0.3 + 0.7 * 20 / 40
    // = 0.65, which takes full blue down to 181 after the power curve.
    double f = nm < 420 ? 0.3 + 0.7 * (nm - 380) / 40 : nm > 680 ? 0.3 + 0.7 * (720 - nm) / 40 : 1.0;
    f = std::clamp(f, 0.0, 1.0);
    auto c = [f](double v) { return int(std::round(255 * std::pow(std::clamp(v * f, 0.0, 1.0), 0.8))); };
    return qRgb(c(r), c(g), c(b));
}

} // namespace

QImage HueBand()
{
    // 301 columns at one nanometre each include both ends, 400 and 700.
    QImage img(301, 8, QImage::Format_RGB32);
    for (int x = 0; x < img.width(); ++x) {
        QRgb c = Wavelength(400 + x);
        for (int y = 0; y < img.height(); ++y)
            img.setPixel(x, y, c);
    }
    return img;
}

QImage LumBand()
{
    QImage img(8, 256, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        // Row 0 gives 255 and row 255 gives 0, so the 256 rows cover each grey level once.
        int v = 255 - y;
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(v, v, v));
    }
    return img;
}

} // namespace curveview
