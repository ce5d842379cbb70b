/*
 * Exercises atomic file writes, whole-file reads and moves of finished files against real files in
 * temporary folders. For the kill test the program starts itself again with an environment
 * variable set; an initializer that runs before main sees the variable and rewrites the file in a
 * loop until SIGKILL ends it. The parent then checks that the file holds one complete version and
 * looks for leftover temporaries by their name prefix. The other tests run in this process and set
 * up locks, modes, links and missing folders by hand.
 */
#include "platform/atomicfile.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using plat::test::TempDir;

// Two large contents, so that a kill often lands in the middle of a write.
std::string Content(int which)
{
    // The header and the filler letter both depend on `which`: 0 gives "[Version 0]" and 524288
    // times 'A', 1 gives "[Version 1]" and as many 'B'. A truncated or mixed file therefore equals
    // neither version.
    std::string s = "[Version " + std::to_string(which) + "]\r\n";
    s += std::string(size_t(512 * 1024), char('A' + which));
    return s;
}

// Run as a child of the test (this program started again with the variable
// set): rewrites the file until killed. Set up before main so the test
// framework never starts in the child.
[[maybe_unused]] const bool g_writer = [] {
    const char* path = std::getenv("TESSORA_ATOMICFILE_WRITER");
    if (!path)
        return false;
    // `i ^= 1` alternates 0, 1, 0, so each write changes the whole content. The loop has no exit,
    // so in the child this initializer does not return and main is not reached.
    for (int i = 0;; i ^= 1)
        plat::WriteFileAtomic(path, Content(i));
}();

// Lists the names in the folder that start with "." + name + ".", whatever follows, so
// ".COLBASE.INI.bak" counts too. Searching backwards from position 0 makes rfind a plain prefix
// test. A folder that cannot be opened gives an empty list.
std::vector<std::string> Temporaries(const TempDir& dir, const std::string& name)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.Path().c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("." + name + ".", 0) == 0)
                out.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting lets the tests compare with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Starts this program again as a writer on `path` and returns its process id, or -1 when the start
// fails. The caller has to kill the child and wait for it.
pid_t StartWriter(const std::string& path)
{
    // An inherited value of the variable is dropped below, so the child finds one entry for it and
    // cannot pick up another path.
    std::vector<std::string> env{"TESSORA_ATOMICFILE_WRITER=" + path};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TESSORA_ATOMICFILE_WRITER=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers lead into the strings of `env`, so `env` must not change from here until the
    // spawn; the null pointer added after them ends the list.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    // Excludes every test. Should the writer loop not take over, the child would run nothing and
    // exit, instead of starting writers of its own, and the WIFSIGNALED check would fail.
    char filter[] = "--gtest_filter=-*";
    char* argv[] = {exe, filter, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

} // namespace

TEST(AtomicFile, AWriterKilledAtAnyMomentLeavesOldOrNewContentWhole)
{
    TempDir dir;
    const std::string path = dir / "MACHINES.INI";
    const std::string initial = "[Machines]\r\nCount=0\r\n";
    ASSERT_TRUE(plat::WriteFileAtomic(path, initial));

    std::random_device seed;
    // The seed is drawn apart from the generator so that a failure can print it and the same
    // delays can be used again.
    unsigned s = seed();
    SCOPED_TRACE("seed " + std::to_string(s));
    std::mt19937 rng(s);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int leftBehind = 0;
    // Under heavy load a kill can miss every write window; go on until one
    // lands inside a write, within a bound.
    for (int kill = 0; kill < 30 || (leftBehind == 0 && kill < 300); ++kill) {
        // The inode number tells the replaced file from the first one: a file moved over the name
        // brings its own inode, whereas writing in place would keep the old one.
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        pid_t pid = StartWriter(path);
        ASSERT_GT(pid, 0);
        // Once the writer has replaced the file, it is in its loop.
        struct stat now;
        // Polls about once a millisecond, at most 10000 times, so a child that does not get going
        // cannot hang the test.
        for (int wait = 0; wait < 10000 && stat(path.c_str(), &now) == 0 && now.st_ino == before.st_ino; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A random 0 to 20 ms spreads the kills over different points of the write loop.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Reaps the child, so no zombie stays behind and the writer is surely gone before the file
        // is read.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string content = dir.Read("MACHINES.INI");
        EXPECT_TRUE(content == initial || content == Content(0) || content == Content(1))
            << "kill " << kill << ": " << content.size() << " bytes, starting " << content.substr(0, 12);
        // Adds 1 for a round that ends with a temporary present, however many there are: it counts
        // kills, not files.
        leftBehind += !Temporaries(dir, "MACHINES.INI").empty();
    }
    // The next write sweeps what the killed writers left.
    ASSERT_TRUE(plat::WriteFileAtomic(path, initial));
    EXPECT_EQ(dir.Read("MACHINES.INI"), initial);
    EXPECT_TRUE(Temporaries(dir, "MACHINES.INI").empty());
    RecordProperty("kills_leaving_a_temporary", leftBehind);
    EXPECT_GT(leftBehind, 0) << "no kill landed inside a write: the test proved nothing";
}

TEST(AtomicFile, SweepsOnlyUnlockedTemporariesOfThatFile)
{
    TempDir dir;
    const std::string path = dir / "COLBASE.INI";
    dir.Write(".COLBASE.INI.a1B2c3", "dead writer");
    dir.Write(".COLBASE.INI.d4E5f6", "live writer");
    dir.Write(".COLBASE.INI.bak", "not ours: wrong shape");
    dir.Write(".OTHER.INI.g7H8i9", "another file's");
    // A flock belongs to the open file description, not to the process. Holding it here therefore
    // conflicts with a fresh open made by WriteFileAtomic in this same process, and no second
    // process is needed to play the live writer.
    int live = open((dir / ".COLBASE.INI.d4E5f6").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    ASSERT_TRUE(plat::WriteFileAtomic(path, "x"));
    EXPECT_EQ(Temporaries(dir, "COLBASE.INI"), (std::vector<std::string>{".COLBASE.INI.bak", ".COLBASE.INI.d4E5f6"}));

    // Closing the only descriptor drops the lock, so the next write may remove this temporary as
    // well.
    close(live);
    ASSERT_TRUE(plat::WriteFileAtomic(path, "y"));
    EXPECT_EQ(Temporaries(dir, "COLBASE.INI"), std::vector<std::string>{".COLBASE.INI.bak"});
    EXPECT_EQ(dir.Read(".OTHER.INI.g7H8i9"), "another file's");
    EXPECT_EQ(dir.Read("COLBASE.INI"), "y");
}

TEST(AtomicFile, KeepsModeFollowsLinksAndRefusesReadOnly)
{
    TempDir dir;
    const std::string target = dir / "REAL.INI";
    ASSERT_TRUE(plat::WriteFileAtomic(target, "a"));
    // The write puts a new file under the name, so this mode survives only if it is carried over.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("REAL.INI", (dir / "LINK.INI").c_str()), 0);

    std::string written;
    ASSERT_TRUE(plat::WriteFileAtomic(dir / "LINK.INI", "b", &written));
    EXPECT_EQ(written.substr(written.size() - 8), "REAL.INI");
    EXPECT_EQ(dir.Read("REAL.INI"), "b");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not show that a plain file
    // had taken its place.
    ASSERT_EQ(lstat((dir / "LINK.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Moving a file over another needs write permission on the folder, not on the target, so the
    // refusal must come from a check of the target itself.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_FALSE(plat::WriteFileAtomic(target, "c"));
    EXPECT_EQ(dir.Read("REAL.INI"), "b");
    EXPECT_FALSE(plat::WriteFileAtomic(dir / "missing/NEW.INI", "d"));
}

TEST(AtomicFile, ReadsTheWholeFileOrLeavesTheOutputAlone)
{
    TempDir dir;
    // The length is given because a plain C string would end at the NUL: 5 bytes for "one" with CR
    // LF, 3 for "two", 1 for the NUL and 5 for "three" make 14.
    const std::string bytes("one\r\ntwo\0three", 14);
    dir.Write("DATA.DAT", bytes);
    dir.Write("EMPTY.DAT", "");
    std::string out = "old";
    ASSERT_TRUE(plat::ReadWholeFile(dir / "DATA.DAT", out));
    EXPECT_EQ(out, bytes); // binary: CR and NUL kept
    ASSERT_TRUE(plat::ReadWholeFile(dir / "EMPTY.DAT", out));
    EXPECT_EQ(out, "");
    // Puts a known value back, so that the failing reads below can be seen to leave it alone.
    out = "old";
    EXPECT_FALSE(plat::ReadWholeFile(dir / "MISSING.DAT", out));
    EXPECT_EQ(out, "old");
    // A folder opens but cannot be read: a failure, not an empty file.
    ASSERT_EQ(mkdir((dir / "FOLDER.DAT").c_str(), 0755), 0);
    EXPECT_FALSE(plat::ReadWholeFile(dir / "FOLDER.DAT", out));
    EXPECT_EQ(out, "old");
}

TEST(AtomicFile, AFinishedFileTakesTheTargetsPlaceOrNothingMoves)
{
    TempDir dir;
    dir.Write("Custom.mdb", "old");
    dir.Write("Custom.mdb.new", "new");
    ASSERT_TRUE(plat::ReplaceWithFile(dir / "Custom.mdb.new", dir / "Custom.mdb"));
    EXPECT_EQ(dir.Read("Custom.mdb"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "Custom.mdb.new"));

    // A finished file that is not there, or a target folder that is not
    // there, leaves what exists as it was.
    EXPECT_FALSE(plat::ReplaceWithFile(dir / "missing", dir / "Custom.mdb"));
    EXPECT_EQ(dir.Read("Custom.mdb"), "new");
    dir.Write("Prices.mdb.new", "prices");
    EXPECT_FALSE(plat::ReplaceWithFile(dir / "Prices.mdb.new", dir / "no-folder/Prices.mdb"));
    EXPECT_EQ(dir.Read("Prices.mdb.new"), "prices");
}

TEST(AtomicFile, FilesPutInPlaceInAFolderFlushBatchTakeTheirPlacesAtOnce)
{
    TempDir dir;
    // COLORS receives two files, one through the inner batch and one through the outer; GONE is
    // there to be deleted while the batch still holds it.
    for (const char* sub : {"COLORS", "IMPORT", "GONE"})
        std::filesystem::create_directories(dir / sub);
    for (const char* name : {"COLORS/T0.BIN", "COLORS/T1.BIN", "IMPORT/T2.BIN", "GONE/T3.BIN"}) {
        dir.Write(name, "old");
        dir.Write(std::string(name) + ".new", std::string("new ") + name);
    }
    {
        plat::FolderFlushBatch batch;
        {
            plat::FolderFlushBatch inner; // leaves its folders to the outer one
            ASSERT_TRUE(plat::ReplaceWithFile(dir / "COLORS/T0.BIN.new", dir / "COLORS/T0.BIN"));
        }
        ASSERT_TRUE(plat::ReplaceWithFile(dir / "COLORS/T1.BIN.new", dir / "COLORS/T1.BIN"));
        ASSERT_TRUE(plat::ReplaceWithFile(dir / "IMPORT/T2.BIN.new", dir / "IMPORT/T2.BIN"));
        ASSERT_TRUE(plat::ReplaceWithFile(dir / "GONE/T3.BIN.new", dir / "GONE/T3.BIN"));
        // The new contents are readable while the batch is open: the moves themselves are not put
        // off until its end.
        for (const char* name : {"COLORS/T0.BIN", "COLORS/T1.BIN", "IMPORT/T2.BIN"})
            EXPECT_EQ(dir.Read(name), std::string("new ") + name);
        // A folder removed before the batch ends is passed over.
        std::filesystem::remove_all(dir / "GONE");
    }
    for (const char* name : {"COLORS/T0.BIN", "COLORS/T1.BIN", "IMPORT/T2.BIN"})
        EXPECT_EQ(dir.Read(name), std::string("new ") + name);
    // With both batches closed, a single replacement has to work on its own again.
    dir.Write("COLORS/T0.BIN.new", "after");
    ASSERT_TRUE(plat::ReplaceWithFile(dir / "COLORS/T0.BIN.new", dir / "COLORS/T0.BIN"));
    EXPECT_EQ(dir.Read("COLORS/T0.BIN"), "after");
}
