// One text field of the label: where and how it is printed, and its text.
#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

namespace etiq {

// The font as the layout file describes it (a system font description).
// Texts are Windows-1252, as in the files.
struct LabelFont {
    std::string faceName = "Arial"; // at most 31 characters
    int height = 0;                 // screen conversion of FontHeight: negative pixels
    int weight = 400;               // 100 to 900
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 1; // the default character set
};

class CLabelField {
public:
    // The files every field reads and writes (set by CLabelApp).
    struct Files {
        std::string layout;
        std::string text;
    };

    // Reads field n from the layout and text files; missing values take
    // their defaults.
    void Load(int n, const Files& files);
    // Writes field n back; false when a file could not be written (what was
    // written before stays).
    bool Save(int n, const Files& files) const;

    // The font to draw with: the description's face and effects, the
    // weight mapped to Qt's scale; no size (each drawing sets its own).
    QFont MakeFont() const;

    // Text as Qt shows it.
    QString DisplayText() const;

    LabelFont font;
    int FontHeight = 480; // tenths of a point
    int Print = 1;
    std::string Text; // Windows-1252
    int X = 0;        // millimetres
    int Y = 0;
    int Alignment = 0;  // 0 left, 1 centre, 2 right
    uint32_t Color = 0; // red in the low byte
};

// The section of field n: "Item" followed by n.
std::string ItemSection(int n);

} // namespace etiq
