/*
 * Moves a label field between memory and its profile files, and prepares its font and text for
 * drawing. Load and Save use the same section and key names, so a key changed in one must change
 * in the other. The layout file holds position, colour and font; the text file holds the words, in
 * either of two places.
 */
#include "etiq/LabelField.h"

#include "platform/codepage.h"
#include "platform/nocase.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>

namespace etiq {

namespace {

// Values are read into a buffer of this size.
constexpr DWORD kValueBuffer = 4096;

int ReadInt(const std::string& section, const char* key, int def, const std::string& file)
{
    // The cast brings negative values back from the unsigned result, so a position of -5 survives.
    return int(GetPrivateProfileInt(section.c_str(), key, def, file.c_str()));
}

std::string ReadString(const std::string& section, const char* key, const char* def, const std::string& file)
{
    std::string buffer(kValueBuffer, '\0');
    DWORD n = GetPrivateProfileString(section.c_str(), key, def, buffer.data(), kValueBuffer, file.c_str());
    // The returned length leaves out the terminator, so this cuts the buffer to the text itself.
    buffer.resize(n);
    return buffer;
}

bool HasSection(const std::string& section, const std::string& file)
{
    // Section names are compared without regard to case, so [TEXT] counts as [Text].
    for (const std::string& s : plat::ProfileSections(file))
        if (plat::EqualsNoCase(s, section))
            return true;
    return false;
}

bool WriteInt(const std::string& section, const char* key, int value, const std::string& file)
{
    // Room enough for the longest int, -2147483648, with its sign and terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(section.c_str(), key, text, file.c_str()) != FALSE;
}

} // namespace

std::string ItemSection(int n)
{
    return "Item" + std::to_string(n);
}

void CLabelField::Load(int n, const Files& files)
{
    const std::string section = ItemSection(n);
    const std::string& layout = files.layout;
    // Starts from the defaults, so loading a field again keeps nothing of its earlier font.
    font = LabelFont();
    Print = ReadInt(section, "Print", 1, layout);
    X = ReadInt(section, "X", 0, layout);
    Y = ReadInt(section, "Y", 0, layout);
    Alignment = ReadInt(section, "Alignment", 0, layout);
    // Stored as a signed number; the casts here and in Save keep the bits, so 0xFFFFFFFF is
    // written as -1.
    Color = uint32_t(ReadInt(section, "Color", 0, layout));
    // The pixel height below is worked out from this and not stored. The default 480 is 48 points:
    // (480 * 96 + 360) / 720 is 64 after the division drops the rest, so the height is -64. The
    // 360 rounds to the nearest pixel, and 64-bit arithmetic keeps large values from overflowing.
    FontHeight = ReadInt(section, "FontHeight", 480, layout);

    font.faceName = ReadString(section, "FontFaceName", "Arial", layout).substr(0, 31);
    // The screen's conversion of the point size (96 pixels per inch).
    font.height = -int((int64_t(FontHeight) * 96 + (FontHeight >= 0 ? 360 : -360)) / 720);
    font.charSet = 1;
    font.weight = ReadInt(section, "FontWeight", 400, layout);
    // Only the low byte counts, for this and the next two flags: 256 reads as off, -1 as 255 and
    // so as on.
    font.italic = ReadInt(section, "FontItalic", 0, layout) & 0xFF;
    font.underline = ReadInt(section, "FontUnderline", 0, layout) & 0xFF;
    font.strikeOut = ReadInt(section, "FontStrikeOut", 0, layout) & 0xFF;

    // The main program writes the texts as [Text] "Item<n>"; files of the
    // library's own keep them as [Item<n>] "Text".
    bool found = false;
    std::string text = plat::ProfileGet("Text", section, {}, files.text, &found);
    // Tests found and not the text, so an empty entry in [Text] still wins over the field's own
    // section.
    if (!found)
        text = plat::ProfileGet(section, "Text", {}, files.text);
    // At most 4095 bytes, the same limit that ReadString's buffer sets with its terminator.
    if (text.size() > kValueBuffer - 1)
        text.resize(kValueBuffer - 1);
    Text = text;
}

bool CLabelField::Save(int n, const Files& files) const
{
    const std::string section = ItemSection(n);
    const std::string& layout = files.layout;
    // The pixel height and character set are left out because Load derives the one and fixes the
    // other.
    const std::pair<const char*, int> values[] = {
        {"Print", Print},
        {"X", X},
        {"Y", Y},
        {"Alignment", Alignment},
        {"Color", int(Color)},
        {"FontHeight", FontHeight},
        {"FontWeight", font.weight},
        {"FontItalic", font.italic},
        {"FontUnderline", font.underline},
        {"FontStrikeOut", font.strikeOut},
    };
    for (const auto& [key, value] : values)
        if (!WriteInt(section, key, value, layout))
            return false;
    if (!WritePrivateProfileString(section.c_str(), "FontFaceName", font.faceName.c_str(), layout.c_str()))
        return false;
    // [Text] first looked at when reading: keep it in step where the file has it.
    const bool textSection = HasSection("Text", files.text);
    if (!WritePrivateProfileString(section.c_str(), "Text", Text.c_str(), files.text.c_str()))
        return false;
    // A [Text] section that lacks this field gains an entry here; a file without the section does
    // not get one.
    if (textSection && !WritePrivateProfileString("Text", section.c_str(), Text.c_str(), files.text.c_str()))
        return false;
    return true;
}

QFont CLabelField::MakeFont() const
{
    // Zero or negative weights become 400 and those above 1000 are cut to 1000, since a layout
    // file may hold any number.
    QFont f(plat::ToQ(font.faceName));
    // Windows weights (100 to 900) are Qt's weights.
    f.setWeight(QFont::Weight(std::clamp(font.weight <= 0 ? 400 : font.weight, 1, 1000)));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    return f;
}

QString CLabelField::DisplayText() const
{
    return plat::ToQ(Text);
}

} // namespace etiq
