/*
 * Compares the primary screen's size and depth with fixed minimums; with no GUI application or no
 * screen all three stay 0 and the check fails.
 */
#include "tessora/shell/ScreenCheck.h"

#include <QGuiApplication>
#include <QScreen>

// The limits are inclusive: 800 x 600 at 15 bits passes, 799 x 600 does not.
bool ScreenIsSufficient(int width, int height, int depth)
{
    return width >= 800 && height >= 600 && depth >= 15;
}

bool CheckScreen(int* width, int* height)
{
    int w = 0, h = 0, depth = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            w = s->geometry().width();
            h = s->geometry().height();
            depth = s->depth();
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return ScreenIsSufficient(w, h, depth);
}
