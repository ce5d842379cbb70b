// The font choice of one field: Qt's font choice (face, style, size,
// underline, strike-out) and the colour from the sixteen standard colours.
#pragma once

#include <QDialog>
#include <QFont>

#include <cstdint>

class QComboBox;
class QFontDialog;

namespace etiq {

class CLabelFontDlg : public QDialog {
    Q_OBJECT
public:
    // `font` carries the size in points; `color` red in the low byte.
    CLabelFontDlg(const QFont& font, uint32_t color, QWidget* parent = nullptr);

    QFont SelectedFont() const;
    uint32_t SelectedColor() const;

    QFontDialog* FontChoice() const { return fonts_; }
    QComboBox* ColorList() const { return colors_; }

    // The sixteen standard colours, red in the low byte.
    static const uint32_t kStandardColors[16];

private:
    QFontDialog* fonts_;
    QComboBox* colors_;
};

} // namespace etiq
