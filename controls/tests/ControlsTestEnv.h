// Shared by the control tests: a QApplication, a temporary registry, and
// pixel look-ups on rendered images.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace ctltest {

QString RegistryDir();
QString BinDir();
// True when a pixel within `radius` of (x, y) has the colour.
bool ColorNear(const QImage& img, int x, int y, QColor c, int radius = 1);
QColor Pixel(const QImage& img, int x, int y);

} // namespace ctltest
