/*
 * Lets the operator pick a font and a colour in one dialog. A QFontDialog is embedded as a plain
 * child above a drop-down of colour swatches, and one OK/Cancel pair serves both. Each list entry
 * carries its colour value as item data, so the caller reads both choices straight from the
 * widgets once exec() has returned.
 */
#include "etiq/LabelFontDlg.h"

#include "etiq/LangStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace etiq {

const uint32_t CLabelFontDlg::kStandardColors[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

namespace {

// Red sits in the low byte, the reverse of the usual web order: 0x000080 becomes QColor(128, 0, 0)
// and is listed as "#800000".
QColor ToColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QIcon Swatch(uint32_t c)
{
    QPixmap pm(28, 14);
    pm.fill(ToColor(c));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the given width and height, so 27 by 13 just fits
    // the 28 by 14 pixmap.
    p.drawRect(0, 0, 27, 13);
    return QIcon(pm);
}

} // namespace

CLabelFontDlg::CLabelFontDlg(const QFont& font, uint32_t color, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(GetLangString(16));
    fonts_ = new QFontDialog(font, this);
    fonts_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    // Without the plain widget flag the font dialog would stay a window of its own and not sit in
    // the layout.
    fonts_->setWindowFlags(Qt::Widget);
    fonts_->setCurrentFont(font);

    colors_ = new QComboBox(this);
    colors_->setObjectName(QStringLiteral("Color"));
    colors_->setIconSize(QSize(28, 14));
    // Bits above the three colour bytes would keep a standard colour from matching.
    const uint32_t rgb = color & 0xFFFFFF;
    int current = -1;
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = kStandardColors[i];
        colors_->addItem(Swatch(c), ToColor(c).name(QColor::HexRgb).toUpper(), QVariant::fromValue(uint(c)));
        if (c == rgb)
            current = i;
    }
    if (current < 0) {
        // A colour of the layout outside the sixteen stays choosable.
        colors_->addItem(Swatch(rgb), ToColor(rgb).name(QColor::HexRgb).toUpper(), QVariant::fromValue(uint(rgb)));
        current = colors_->count() - 1;
    }
    colors_->setCurrentIndex(current);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(GetLangString(3));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(GetLangString(24), this));
    colorRow->addWidget(colors_);
    colorRow->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(fonts_);
    box->addLayout(colorRow);
    box->addWidget(buttons);
}

QFont CLabelFontDlg::SelectedFont() const
{
    return fonts_->currentFont();
}

uint32_t CLabelFontDlg::SelectedColor() const
{
    return colors_->currentData().toUInt();
}

} // namespace etiq
