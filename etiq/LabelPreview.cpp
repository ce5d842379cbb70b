/*
 * Draws the label page to scale inside a button, so that a click on it can be handled like any
 * other. SetPageSize only stores the size; FitToPaper must follow to compute the centred page
 * rectangle and ask for a repaint, and a resize does the same. Painting reads the fields of the
 * shared application object afresh, so whoever changes a field has to trigger a redraw.
 */
#include "etiq/LabelPreview.h"

#include "etiq/LabelApp.h"
#include "etiq/LabelDraw.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace etiq {

namespace {

constexpr int kEdge = 4;

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = (long long)a * b;
    const long long q = (p >= 0) == (c > 0) ? (p + std::abs(c) / 2) / c : (p - std::abs(c) / 2) / c;
    return int(q);
}

} // namespace

CLabelPreview::CLabelPreview(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CLabelPreview::SetPreviewCursor(const QCursor& cursor)
{
    cursor_ = cursor;
    setCursor(cursor);
}

void CLabelPreview::SetPageSize(int width, int height)
{
    pageWidth_ = width;
    pageHeight_ = height;
}

int CLabelPreview::PreviewFontSize(int fontHeight, double fontScale)
{
    // Kept below a size no label asks for, so a wild value cannot stall drawing.
    const double size = std::trunc(double(fontHeight) * fontScale);
    return int(std::clamp(size, 10.0, 20000.0));
}

double CLabelPreview::FontScale(double dpiY, double y)
{
    // With 96 pixels per inch and 7.5 pixels per millimetre the scale is 0.5, so a FontHeight of
    // 120 is previewed at 60, that is 6 points.
    return dpiY * y / 1440.0;
}

void CLabelPreview::FitToPaper()
{
    const QRect client = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    const int cw = client.width(), ch = client.height();
    // The empty rectangle makes paintEvent stop after the frame, which also keeps it from dividing
    // by a zero page size.
    if (cw <= 0 || ch <= 0 || pageWidth_ <= 0 || pageHeight_ <= 0) {
        pageRect_ = QRect();
    } else {
        int w, h;
        // The side that is tighter fills the client area and the other follows. A 2100 by 2970
        // page in a 220 by 220 control has 212 by 212 to use: the height becomes 212, the width
        // 150, and the left edge 4 + 31 = 35.
        if (double(pageHeight_) / ch > double(pageWidth_) / cw) {
            h = ch;
            w = MulDiv(pageWidth_, ch, pageHeight_);
        } else {
            w = cw;
            h = MulDiv(pageHeight_, cw, pageWidth_);
        }
        const int left = client.left() + (cw - w) / 2;
        const int top = client.top() + (ch - h) / 2;
        pageRect_ = QRect(left, top, w, h);
    }
    update();
}

void CLabelPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    FitToPaper();
}

void CLabelPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The static edge.
    QStyleOptionFrame edge;
    edge.initFrom(this);
    edge.rect = rect();
    edge.lineWidth = 1;
    edge.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &edge, &painter, this);

    if (pageRect_.isEmpty())
        return;
    QPainterPath region;
    region.addRoundedRect(QRectF(pageRect_), 2.5, 2.5);
    painter.save();
    // Text running past the page is cut off at its rounded border.
    painter.setClipPath(region);
    painter.fillPath(region, palette().color(QPalette::Base));
    painter.setBackgroundMode(Qt::TransparentMode);

    // The page size is in tenths of a millimetre, so these are pixels per millimetre.
    const double sx = pageRect_.width() / (pageWidth_ * 0.1);
    const double sy = pageRect_.height() / (pageHeight_ * 0.1);
    const double fontScale = FontScale(logicalDpiY(), sy);
    const QRectF page(pageRect_.left(), pageRect_.top(), pageRect_.width(), pageRect_.height());
    CLabelApp& app = App();
    for (int i = 0; i < app.FieldCount(); ++i) {
        const CLabelField* field = app.GetField(i);
        if (!field || field->Print != 1)
            continue;
        QFont font = field->MakeFont();
        font.setPointSizeF(PreviewFontSize(field->FontHeight, fontScale) / 10.0);
        DrawField(painter, *field, FieldRect(*field, page, sx, sy), font);
    }
    // Drops the clip before the outline is drawn; otherwise the outer half of its stroke would be
    // lost.
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(region);
}

} // namespace etiq
