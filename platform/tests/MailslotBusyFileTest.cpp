/*
 * Checks two ways in which processes meet through files: mailslots kept under the runtime folder,
 * and flag files that one holder at a time may keep. Each mailslot test points XDG_RUNTIME_DIR at
 * a temporary folder, and a writer can open a slot just while a reader has it. The flag file test
 * forks a child that takes the hold, then uses two pipes to keep the child alive while the parent
 * tries to delete and to hold the same file.
 */
#include "platform/busyfile.h"
#include "platform/mailslot.h"

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(Mailslot, OneWriteIsOneMessageAndAWriterNeedsAReader)
{
    plat::test::TempDir dir;
    plat::test::ScopedEnv env("XDG_RUNTIME_DIR", dir.Path());
    const std::string name = "\\\\.\\mailslot\\COROB_FormulaLink";
    EXPECT_EQ(plat::MailslotPath(name), dir.Path() + "mailslots/COROB_FormulaLink");

    plat::MailslotWriter writer;
    // No reader has created the slot yet, and a writer must not create it by opening.
    EXPECT_FALSE(writer.Open(name));
    EXPECT_FALSE(plat::MailslotExists(name));

    plat::MailslotReader reader;
    ASSERT_TRUE(reader.Create(name));
    EXPECT_TRUE(plat::MailslotExists(name));
    plat::MailslotReader second;
    EXPECT_FALSE(second.Create(name)) << "a held slot is not taken over";

    ASSERT_TRUE(writer.Open(name));
    // The length is given because the message ends in a zero byte: 17 characters of path and the
    // zero make 18. Without it the string would stop at 17 and the zero would go untested.
    const std::string first("/work/FORMULA.DAT\0", 18);
    EXPECT_TRUE(writer.Write(first));
    EXPECT_TRUE(writer.Write("two"));
    std::string got;
    ASSERT_TRUE(reader.Read(got, 1000));
    EXPECT_EQ(got, first);
    ASSERT_TRUE(reader.Read(got, 1000));
    EXPECT_EQ(got, "two");
    // Both messages have been taken, so a short wait ends with nothing.
    EXPECT_FALSE(reader.Read(got, 10));

    reader.Close();
    EXPECT_FALSE(plat::MailslotExists(name));
    EXPECT_FALSE(writer.Write("lost")) << "a write to a slot whose reader ended fails";
}

TEST(Mailslot, NamesStayInsideTheFolder)
{
    plat::test::TempDir dir;
    plat::test::ScopedEnv env("XDG_RUNTIME_DIR", dir.Path());
    for (const char* name : {"\\\\.\\mailslot\\..", "../../etc/x", "", "\\\\.\\mailslot\\"}) {
        std::string path = plat::MailslotPath(name);
        EXPECT_EQ(path.rfind(dir.Path() + "mailslots/", 0), 0u) << name;
        // The search starts behind the temporary folder's own path, so just the part made from the
        // name is judged.
        EXPECT_EQ(path.find("/..", dir.Path().size()), std::string::npos) << name;
    }
}

TEST(BusyFile, DeletedOnlyWhenNoOtherProcessHoldsIt)
{
    plat::test::TempDir dir;
    const std::string path = dir / "BUSY.FLG";
    EXPECT_TRUE(plat::DeleteBusyFile(path)) << "a missing file counts as gone";

    // The child reports on ready and waits on go, so the checks fall within its hold without any
    // sleeping.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the test program's exit handlers nor the
    // destructor of its copy of dir, which belongs to the parent.
    if (child == 0) {
        plat::BusyFileHold hold(path);
        char c = hold.Held() ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_FALSE(plat::DeleteBusyFile(path));
    EXPECT_TRUE(Exists(path));
    plat::BusyFileHold mine;
    EXPECT_FALSE(mine.Hold(path)) << "one holder at a time";

    (void)!::write(go[1], "x", 1);
    // The child has to be gone before the next delete, or its hold could still stand.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(plat::DeleteBusyFile(path));
    EXPECT_FALSE(Exists(path));
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}
