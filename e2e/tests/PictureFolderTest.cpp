/*
 * Tries to write and save pictures through CPictureFolder, both inside its folder and by many ways
 * out of it. The fixture builds a temporary tree with the served folder, pics, beside outside,
 * which holds keep.png, and plants links from one to the other. After the attempts the tests look
 * at the disk as well as the answers, since a refusal means little if the file was touched.
 */
#include "e2e/PictureFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker tells a file that cannot be opened from an empty one.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The assertion leaves this helper but not its caller, so a failed write is reported while the
// set-up goes on.
void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class PictureFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path();
        pics = root + "/pics";
        outside = root + "/outside";
        QDir().mkpath(pics + "/sub");
        QDir().mkpath(outside);
        Write(outside + "/keep.png", "keep");
        ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (pics + "/out").toLocal8Bit().constData()), 0);
        ASSERT_EQ(::symlink((outside + "/keep.png").toLocal8Bit().constData(),
                            (pics + "/evil.png").toLocal8Bit().constData()),
                  0);
        // A hard link has no target path to resolve: hard.png looks like an ordinary file in pics,
        // yet writing into it would change keep.png. Both folders share one temporary root, since
        // hard links cannot cross file systems.
        ASSERT_EQ(
            ::link((outside + "/keep.png").toLocal8Bit().constData(), (pics + "/hard.png").toLocal8Bit().constData()),
            0);
    }
    // Deletes the whole tree when the fixture is destroyed, after each test.
    QTemporaryDir tmp;
    QString root, pics, outside;
};

} // namespace

TEST_F(PictureFolder, WritesOnlyInsideItsFolder)
{
    CPictureFolder folder(pics);
    ASSERT_TRUE(folder.IsSet());
    struct Case {
        QString requested;
        QString written; // empty: refused
    } cases[] = {
        {"a.png", pics + "/a.png"},
        {"sub/b.png", pics + "/sub/b.png"},
        {"sub//c.png", pics + "/sub/c.png"},
        {pics + "/d.png", pics + "/d.png"},
        {pics + "/sub/e.png", pics + "/sub/e.png"},
        {outside + "/x.png", {}},
        {pics + "x/y.png", {}}, // a sibling whose name starts like the folder
        {"../outside/x.png", {}},
        {"sub/../../outside/x.png", {}},
        {pics + "/../outside/x.png", {}},
        {"./a.png", {}},
        {"out/x.png", {}}, // a link to a folder outside
        {"evil.png", {}},  // a link to a file outside
        {"hard.png", {}},  // a second name of a file outside
        {"missing/x.png", {}},
        {"sub", {}},
        {"", {}},
        {"/", {}},
    };
    // One folder object serves all the cases in order, so a.png already exists when ./a.png is
    // refused: the spelling of the request is what differs.
    for (const Case& c : cases) {
        QString answer = folder.Write(c.requested, "picture");
        if (c.written.isEmpty()) {
            EXPECT_TRUE(answer.startsWith("ERR ")) << c.requested.toStdString() << ": " << answer.toStdString();
        } else {
            EXPECT_EQ(answer, "OK") << c.requested.toStdString();
            EXPECT_EQ(Read(c.written), "picture") << c.requested.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(c.written.toLocal8Bit().constData(), &st), 0);
            // The mask drops the file type bits, leaving the permissions: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    EXPECT_EQ(Read(outside + "/keep.png"), "keep");
    EXPECT_FALSE(QFile::exists(outside + "/x.png"));
    // The full listing also catches a stray file under a name the cases did not foresee.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"keep.png"});
}

TEST_F(PictureFolder, SavesInTheFormatOfItsSuffix)
{
    CPictureFolder folder(pics);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_EQ(folder.Save("main.png", image), "OK");
    // Naming the format makes the read fail if the file holds anything but PNG data. PNG is
    // lossless, so the pixel can be compared exactly.
    QImage back(pics + "/main.png", "PNG");
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(5, 5), image.pixel(5, 5));
    EXPECT_TRUE(folder.Save("main.nosuchformat", image).startsWith("ERR "));
    EXPECT_TRUE(folder.Save("../main.png", image).startsWith("ERR "));
    EXPECT_FALSE(QFile::exists(root + "/main.png"));
}

TEST_F(PictureFolder, WithoutAFolderWritesNothing)
{
    // A null name and a folder that does not exist both leave the object unset, and then absolute
    // and relative requests alike are refused.
    for (const QString& given : {QString(), root + "/nowhere"}) {
        CPictureFolder folder(given);
        EXPECT_FALSE(folder.IsSet());
        EXPECT_TRUE(folder.Write(root + "/x.png", "picture").startsWith("ERR "));
        EXPECT_TRUE(folder.Write("x.png", "picture").startsWith("ERR "));
    }
    EXPECT_FALSE(QFile::exists(root + "/x.png"));
}
