// The library's pictures, drawn here: icon 128 (the dialogs), 131 and 132
// (portrait and landscape page) and cursor 133 (over the preview).
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace etiq {

constexpr int ICON_LABEL = 128, ICON_PORTRAIT = 131, ICON_LANDSCAPE = 132, CURSOR_PREVIEW = 133;

// The picture of icon `id` at `size` pixels square; a null pixmap for an
// unknown id.
QPixmap IconPixmap(int id, int size = 32);
QIcon LabelIcon(int id);
QCursor PreviewCursor();

} // namespace etiq
