// OLE colours: 0x00BBGGRR is a screen colour, 0x80000000 + n the system
// colour n (COLOR_WINDOW is 5 and so on). Anything else cannot be
// translated and draws black.
#pragma once

#include <QColor>

#include <cstdint>

namespace ctl {

constexpr std::uint32_t SysColor(int index)
{
    return 0x80000000u + std::uint32_t(index);
}

constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18, COLOR_3DLIGHT = 22;

// The colour to draw; `ok` false (and black) when it cannot be translated.
QColor TranslateColor(std::uint32_t ole, bool* ok = nullptr);
// A Qt colour as an OLE colour (0x00BBGGRR).
std::uint32_t ToOleColor(const QColor& c);

} // namespace ctl
