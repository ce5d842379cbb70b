/*
 * Converts between OLE colour numbers and Qt colours, taking system colours from the current
 * application palette where a role is mapped and from a fixed table otherwise.
 */
#include "controls/common/OleColor.h"

#include <QApplication>
#include <QPalette>

namespace ctl {

namespace {

// The classic system colours, used where the palette has no role for one.
const QRgb kClassic[31] = {
    0xC0C0C0, 0x008080, 0x000080, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0,
    0xC0C0C0, 0x808080, 0x000080, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x404040,
    0xE0E0E0, 0x000000, 0xFFFFE1, 0xB8B8B8, 0x0000FF, 0x1084D0, 0xB5B5B5, 0x000080, 0xC0C0C0,
};

QColor SystemColor(int index)
{
    // The palette is read on each call, so a theme change shows at the next translation; without
    // an application object a default palette stands in.
    QPalette pal = qApp ? QApplication::palette() : QPalette();
    switch (index) {
    case 5:
        return pal.color(QPalette::Base);
    case 8:
        return pal.color(QPalette::Text);
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button);
    case 16:
        return pal.color(QPalette::Dark);
    case 18:
        return pal.color(QPalette::ButtonText);
    case 20:
        return pal.color(QPalette::Light);
    case 21:
        return pal.color(QPalette::Shadow);
    case 22:
        return pal.color(QPalette::Midlight);
    default:
        // The index is not checked here, so the caller must keep it within 0 to 30. Table entries
        // are in Qt's red-first order, not the OLE order.
        return QColor(QRgb(kClassic[index]));
    }
}

} // namespace

QColor TranslateColor(std::uint32_t ole, bool* ok)
{
    if (ok)
        *ok = true;
    std::uint32_t high = ole >> 24;
    if (high == 0x80) {
        // Index 30 is the last table entry; 0x8000001F (31) falls through to the failure result
        // below.
        std::uint32_t index = ole & 0x00FFFFFFu;
        if (index <= 30)
            return SystemColor(int(index));
    } else if (high == 0x00 || high == 0x02) {
        // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
        return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
    }
    if (ok)
        *ok = false;
    return QColor(Qt::black);
}

std::uint32_t ToOleColor(const QColor& c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

} // namespace ctl
