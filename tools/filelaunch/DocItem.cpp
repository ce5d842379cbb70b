/*
 * Decodes a document's name for display and picks its icon by extension: the theme's specific
 * icon, then its generic one, then the style's plain file icon.
 */
#include "tools/filelaunch/DocItem.h"

#include <QApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QStyle>

QString CDocItem::DisplayName() const
{
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

QIcon CDocItem::GetIcon() const
{
    QMimeType mime = QMimeDatabase().mimeTypeForFile(DisplayName(), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}
