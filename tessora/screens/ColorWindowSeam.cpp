/*
 * Keeps the opener in a function-local static, built on first use, so it can be installed during
 * static initialisation; an opener returning false also beeps.
 */
#include "tessora/screens/ColorWindowSeam.h"

#include "platform/prompt.h"

#include <utility>

namespace {
ColorWindowOpener& Opener()
{
    static ColorWindowOpener opener;
    return opener;
}
} // namespace

ColorWindowOpener SetColorWindowOpener(ColorWindowOpener opener)
{
    return std::exchange(Opener(), std::move(opener));
}

bool OpenColorWindow(PageHost* host, const ColorWindowRequest& request)
{
    if (Opener() && Opener()(host, request))
        return true;
    plat::Beep();
    return false;
}
