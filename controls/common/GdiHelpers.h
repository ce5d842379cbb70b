// Drawing helpers with the rectangle rules the controls were laid out in:
// right and bottom edges exclusive, lines without their last pixel.
#pragma once

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace ctl {

// Pixel values from properties are held within +-2^20, so sums and
// products of a few of them never overflow; nothing that large is visible.
constexpr long long kMaxPx = 1 << 20;
inline int Px(long long v)
{
    return int(std::clamp(v, -kMaxPx, kMaxPx));
}
// A computed coordinate, truncated toward zero like the integer casts of the
// drawing rules, and held in range (not-a-number gives 0).
inline int TruncPx(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), double(-kMaxPx), double(kMaxPx)));
}

struct WRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    QRect Q() const { return QRect(left, top, right - left, bottom - top); }
    static WRect From(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    WRect Inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
};

// Outline of a rectangle (left..right-1, top..bottom-1) with the pen.
inline void FrameRect(QPainter& p, const WRect& r)
{
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return;
    p.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

inline void FillRect(QPainter& p, const WRect& r, const QColor& c)
{
    if (!r.Empty())
        p.fillRect(r.Q(), c);
}

// A line from (x1, y1) up to but not including (x2, y2).
inline void Line(QPainter& p, int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2)
        return;
    int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    if (x1 == x2 || y1 == y2)
        p.drawLine(x1, y1, x2 - dx, y2 - dy);
    else
        p.drawLine(x1, y1, x2, y2);
}

// A circle or ellipse inside (l, t, r, b), outline with the pen, filled
// with the brush.
inline void Ellipse(QPainter& p, int l, int t, int r, int b)
{
    p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

} // namespace ctl
