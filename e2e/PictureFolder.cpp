/*
 * Writes pictures below one folder and reports each outcome as a text answer. Save checks the path
 * and suffix, encodes the image in memory and passes the bytes to Write. Write has Relative reduce
 * the request to plain components, then opens them one by one from the folder down. Failures come
 * back as "ERR" answers, and an object without a folder refuses every request.
 */
#include "e2e/PictureFolder.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString Errno(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

CPictureFolder::CPictureFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QFileInfo fi(folder);
    // Empty for a path that does not exist. The object then stays unset, as it does when the path
    // is not a folder.
    QString real = fi.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return;
    m_given = QDir::cleanPath(fi.absoluteFilePath());
    m_folder = real;
}

QString CPictureFolder::Relative(const QString& requested, QString* why) const
{
    if (!IsSet()) {
        *why = "no picture folder was given";
        return {};
    }
    QString rel = requested;
    if (rel.startsWith('/')) {
        bool inside = false;
        // Callers may use either spelling: the resolved path or the one given at construction,
        // which can differ when a link leads to the folder.
        for (const QString& base : {m_folder, m_given}) {
            // The closing slash keeps siblings out: with base "/tmp/pics", "/tmp/pics-old/a.png"
            // does not match, while "/tmp/pics/a.png" leaves "a.png".
            QString prefix = base.endsWith('/') ? base : base + '/';
            if (rel.startsWith(prefix)) {
                rel = rel.mid(prefix.size());
                inside = true;
                break;
            }
        }
        if (!inside) {
            *why = requested + " is outside the picture folder";
            return {};
        }
    }
    // Empty parts vanish, so "a//b.png" becomes "a/b.png" and a request of only slashes has no
    // file name.
    const QStringList parts = rel.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        *why = "no file name";
        return {};
    }
    for (const QString& part : parts) {
        if (part == "." || part == "..") {
            *why = "\".\" and \"..\" are refused in a picture path";
            return {};
        }
    }
    return parts.join('/');
}

QString CPictureFolder::Write(const QString& requested, const QByteArray& data) const
{
    QString why;
    QString rel = Relative(requested, &why);
    if (rel.isEmpty())
        return "ERR " + why;

    // Down from the folder one component at a time, never through a link.
    int dir = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return "ERR picture folder: " + Errno(errno);
    QStringList parts = rel.split('/');
    QString name = parts.takeLast();
    for (const QString& part : parts) {
        int next = ::openat(dir, QFile::encodeName(part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close(), which may overwrite errno. The parent is closed whether or not the
        // open worked, so one folder descriptor is held at a time.
        int err = errno;
        ::close(dir);
        if (next < 0)
            return "ERR " + part + ": " +
                   (err == ELOOP || err == ENOTDIR ? QString("not a folder (links are refused)") : Errno(err));
        dir = next;
    }
    // O_TRUNC is left out on purpose: an existing file must keep its contents until fstat below
    // has shown that it may be replaced.
    int fd = ::openat(dir, QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int err = errno;
    ::close(dir);
    if (fd < 0)
        return "ERR " + name + ": " + (err == ELOOP ? QString("links are refused") : Errno(err));
    // A second hard link would be a way out of the folder as well.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return "ERR " + name + " is not a plain file of its own";
    }
    bool ok = ::ftruncate(fd, 0) == 0;
    // write() may take only part of the data, so the loop goes on from `done`. An interrupted call
    // is repeated; any other result of 0 or less ends the loop as a failure.
    for (qsizetype done = 0; ok && done < data.size();) {
        ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // Keeps the reason of a failed truncate or write past the close. The close comes first in the
    // next expression so that it runs even when `ok` is already false.
    err = errno;
    ok = ::close(fd) == 0 && ok;
    return ok ? QString("OK") : "ERR " + name + ": " + Errno(err);
}

QString CPictureFolder::Save(const QString& requested, const QImage& image) const
{
    QString why;
    // A bad path is reported before any encoding work. Write checks it again, since it can be
    // called on its own.
    if (Relative(requested, &why).isEmpty())
        return "ERR " + why;
    QByteArray format = QFileInfo(requested).suffix().toLower().toLatin1();
    // The suffix is lower-cased first, so "shots/a.PNG" looks up "png".
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return "ERR no picture format for \"" + QFileInfo(requested).fileName() + "\"";
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format.constData()))
        return "ERR not saved";
    return Write(requested, data);
}
