// The one folder a test control may write pictures to. A requested path is
// relative to the folder or absolute inside it; ".." is refused, and no
// component may be a symbolic link (each is opened with O_NOFOLLOW from the
// folder down), so a link cannot lead a write outside.
#pragma once

#include <QString>

class QByteArray;
class QImage;

class CPictureFolder {
public:
    CPictureFolder() = default;
    // `folder` must exist; it is resolved once, here.
    explicit CPictureFolder(const QString& folder);

    bool IsSet() const { return !m_folder.isEmpty(); }
    QString Folder() const { return m_folder; }

    // Writes `data` to `requested` (mode 0600, replacing a file); "OK" or
    // "ERR <reason>".
    QString Write(const QString& requested, const QByteArray& data) const;
    // Saves `image` in the format its suffix names (png, jpg, bmp, ...).
    QString Save(const QString& requested, const QImage& image) const;

private:
    // The path relative to the folder, or empty with the reason.
    QString Relative(const QString& requested, QString* why) const;

    QString m_given;  // as given, absolute
    QString m_folder; // resolved
};
