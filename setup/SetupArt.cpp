/*
 * Paints the installer's pictures at run time with QPainter, so no image files are needed. Each
 * function fills a fresh pixmap, draws on it with antialiasing and returns the result by value;
 * nothing is kept between calls. The swatch colours are shared: the side picture uses all six,
 * while the banner and the icon take every second one.
 */
#include "setup/SetupArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Paint swatches: the suite tints paint.
const QColor kSwatches[] = {QColor(0xC6, 0x28, 0x28), QColor(0xEF, 0x6C, 0x00), QColor(0xF9, 0xA8, 0x25),
                            QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), QColor(0x6A, 0x1B, 0x9A)};

} // namespace

QPixmap SidePicture(int width, int height)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(0x1A, 0x23, 0x7E));
    g.setColorAt(1, QColor(0x00, 0x83, 0x8F));
    p.fillRect(pm.rect(), g);
    // Six swatches down the picture, above the name.
    const double d = std::min(width / 3.0, height * 0.72 / 4.5);
    // The step is chosen so that the last circle ends at 80% of the height, clear of the name. At
    // 164 by 314, d is 50.24, top 18.84 and step 36.42: the last circle runs from 200.96 to 251.2,
    // and the name's box starts at 274.
    const double top = height * 0.06, step = (height * 0.80 - d - top) / 5.0;
    for (int i = 0; i < 6; ++i) {
        QRectF r(width / 2.0 - d / 2.0 + ((i % 2) ? d / 3.0 : -d / 3.0), top + i * step, d, d);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kSwatches[i]);
        p.drawEllipse(r);
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(14);
    p.setFont(f);
    p.drawText(QRect(0, height - 40, width, 30), Qt::AlignCenter, "Olvaro");
    return pm;
}

QPixmap BannerPicture(int width, int height)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(pm.rect(), Qt::white);
    const int d = height - 16;
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSwatches[i * 2]);
        // Each circle starts 0.6 of a diameter left of the one before, so they overlap and the
        // later one lies on top.
        p.drawEllipse(QRectF(width - 16 - d - i * (d * 0.6), 8, d, d));
    }
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(0, height - 1, width, height - 1);
    return pm;
}

QPixmap ResultPicture(int id, int size)
{
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined, so the corners outside the disc must be cleared
    // first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = id == 137 ? QColor(0x2E, 0x7D, 0x32) : id == 135 ? QColor(0xC6, 0x28, 0x28) : QColor(0x15, 0x65, 0xC0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QPen pen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double s = size;
    if (id == 137) {
        QPainterPath path;
        path.moveTo(s * 0.28, s * 0.52);
        path.lineTo(s * 0.44, s * 0.68);
        path.lineTo(s * 0.72, s * 0.34);
        p.drawPath(path);
    } else if (id == 135) {
        p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
    } else {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: the gap
        // is from 0 to 60 degrees, and the short line starts at its upper end.
        p.drawArc(QRectF(s * 0.27, s * 0.27, s * 0.46, s * 0.46), 60 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.62, s * 0.30), QPointF(s * 0.70, s * 0.22));
    }
    return pm;
}

QIcon SetupIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSwatches[i * 2]);
        p.drawEllipse(QRectF(2 + i * 6, 2 + i * 6, 18, 18));
    }
    return QIcon(pm);
}
