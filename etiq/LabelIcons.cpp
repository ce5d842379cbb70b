/*
 * Paints the pictures with QPainter at the size asked for, so no image files are needed. The
 * drawing helpers work on a grid of 32 units that is scaled to the pixel size. IconPixmap picks
 * the drawing by id, and LabelIcon and PreviewCursor wrap its pixmaps for windows and for the
 * mouse pointer.
 */
#include "etiq/LabelIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace etiq {

namespace {

// A sheet with a folded corner and a few lines of text, upright or lying.
void DrawPage(QPainter& p, int size, bool landscape)
{
    // One grid unit in pixels: 0.5 at size 16, 1 at 32 and 1.5 at 48. Pen widths are multiplied by
    // it too, so the proportions hold.
    const double s = size / 32.0;
    QRectF page = landscape ? QRectF(2 * s, 7 * s, 28 * s, 19 * s) : QRectF(7 * s, 2 * s, 19 * s, 28 * s);
    const double fold = 6 * s;
    QPainterPath path;
    path.moveTo(page.topLeft());
    path.lineTo(page.right() - fold, page.top());
    path.lineTo(page.right(), page.top() + fold);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), s));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(QColor(210, 210, 210));
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    p.drawPath(corner);
    p.setPen(QPen(QColor(40, 90, 170), 1.5 * s));
    const int lines = landscape ? 3 : 5;
    for (int i = 0; i < lines; ++i) {
        // Upright, the five lines fall at 11, 14.5, 18, 21.5 and 25 units on a page ending at 30;
        // lying, the three fall at 16, 19.5 and 23 on a page ending at 26. Every second line is 4
        // units shorter.
        const double y = page.top() + fold + 3 * s + i * 3.5 * s;
        p.drawLine(QPointF(page.left() + 3 * s, y), QPointF(page.right() - 3 * s - (i % 2) * 4 * s, y));
    }
}

// A tag-shaped label with a hole and two lines, the library's own sign.
void DrawLabel(QPainter& p, int size)
{
    const double s = size / 32.0;
    QPainterPath tag;
    tag.moveTo(3 * s, 9 * s);
    tag.lineTo(22 * s, 9 * s);
    tag.lineTo(30 * s, 16 * s);
    tag.lineTo(22 * s, 23 * s);
    tag.lineTo(3 * s, 23 * s);
    tag.closeSubpath();
    p.setPen(QPen(QColor(120, 70, 10), 1.2 * s));
    p.setBrush(QColor(250, 200, 80));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(23 * s, 16 * s), 2 * s, 2 * s);
    p.setPen(QPen(QColor(160, 30, 30), 2 * s));
    p.drawLine(QPointF(6 * s, 14 * s), QPointF(17 * s, 14 * s));
    p.setPen(QPen(QColor(60, 60, 60), 1.5 * s));
    p.drawLine(QPointF(6 * s, 18.5 * s), QPointF(14 * s, 18.5 * s));
}

} // namespace

QPixmap IconPixmap(int id, int size)
{
    // Checked before the pixmap is made, because the switch below has no default and would leave a
    // blank picture instead of a null one.
    if (id != ICON_LABEL && id != ICON_PORTRAIT && id != ICON_LANDSCAPE && id != CURSOR_PREVIEW)
        return {};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    switch (id) {
    case ICON_LABEL:
        DrawLabel(p, size);
        break;
    case ICON_PORTRAIT:
        DrawPage(p, size, false);
        break;
    case ICON_LANDSCAPE:
        DrawPage(p, size, true);
        break;
    case CURSOR_PREVIEW:
        // A magnifying glass, its hot spot the middle of the lens.
        p.setPen(QPen(Qt::white, 5 * s));
        p.drawLine(QPointF(19 * s, 19 * s), QPointF(29 * s, 29 * s));
        p.setPen(QPen(Qt::black, 3 * s));
        p.drawLine(QPointF(19 * s, 19 * s), QPointF(29 * s, 29 * s));
        p.setPen(QPen(Qt::white, 4 * s));
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QPointF(12 * s, 12 * s), 9 * s, 9 * s);
        p.setPen(QPen(Qt::black, 2 * s));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12 * s, 12 * s), 9 * s, 9 * s);
        break;
    }
    return pm;
}

QIcon LabelIcon(int id)
{
    QIcon icon;
    // Several sizes let Qt choose a fitting one instead of scaling a single picture.
    for (int size : {16, 32, 48})
        icon.addPixmap(IconPixmap(id, size));
    return icon;
}

QCursor PreviewCursor()
{
    // At size 32 a unit is one pixel, so the lens centre drawn at (12, 12) is also the hot spot.
    // Changing the size means changing both numbers.
    return QCursor(IconPixmap(CURSOR_PREVIEW, 32), 12, 12);
}

} // namespace etiq
