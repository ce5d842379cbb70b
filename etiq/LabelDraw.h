// Where and how a field's text goes on the page; shared by the preview and
// the printed page.
#pragma once

#include "etiq/LabelField.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace etiq {

// The text rectangle of `field` on `page` (any unit), `sx` and `sy` units
// per millimetre, products cut to whole units:
//   left (0, and any value outside 0 to 2): from X to the page's right edge;
//   centre (1): from the page's left edge to 2 X, so the text centres on X;
//   right (2): from the page's left edge to X, so the text ends there;
//   top at Y, bottom the page's bottom.
QRectF FieldRect(const CLabelField& field, const QRectF& page, double sx, double sy);

// Qt's alignment flags for the field's alignment.
int FieldAlignment(const CLabelField& field);

// The field's colour (the value's high byte ignored).
QColor FieldColor(const CLabelField& field);

// Draws the field's text on one line in `rect` with `font`, as is: no
// mnemonic, no rich text.
void DrawField(QPainter& painter, const CLabelField& field, const QRectF& rect, const QFont& font);

} // namespace etiq
