/*
 * Turns a field's millimetre position, alignment and colour into a rectangle and pen on the page,
 * then draws its text there. FieldRect moves one edge to suit the alignment, and DrawField skips a
 * rectangle left without area.
 */
#include "etiq/LabelDraw.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace etiq {

namespace {

// Keeps coordinates from layouts with absurd positions within what a
// painter handles.
double Coordinate(double v)
{
    return std::clamp(v, -1.0e6, 1.0e6);
}

} // namespace

QRectF FieldRect(const CLabelField& field, const QRectF& page, double sx, double sy)
{
    const double x = std::trunc(double(field.X) * sx);
    const double top = Coordinate(page.top() + std::trunc(double(field.Y) * sy));
    double left = page.left(), right = page.right();
    switch (field.Alignment) {
    case 1:
        // Doubled before cutting, so no half unit is lost. With page left 10, X 30 and 2.5 units
        // per millimetre the rectangle runs from 10 to 160, centred on 85, where the other
        // alignments put their edge.
        right = page.left() + std::trunc(2.0 * double(field.X) * sx);
        break;
    case 2:
        right = page.left() + x;
        break;
    default:
        left = page.left() + x;
        break;
    }
    left = Coordinate(left);
    right = Coordinate(right);
    // A field below the page gets height 0 instead of a negative one.
    return QRectF(QPointF(left, top), QPointF(right, std::max(page.bottom(), top)));
}

int FieldAlignment(const CLabelField& field)
{
    switch (field.Alignment) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QColor FieldColor(const CLabelField& field)
{
    // Red is lowest: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(field.Color & 0xFF), int((field.Color >> 8) & 0xFF), int((field.Color >> 16) & 0xFF));
}

void DrawField(QPainter& painter, const CLabelField& field, const QRectF& rect, const QFont& font)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.setPen(FieldColor(field));
    painter.setFont(font);
    painter.drawText(rect, FieldAlignment(field) | Qt::AlignTop | Qt::TextSingleLine, field.DisplayText());
}

} // namespace etiq
