/*
 * Starts child programs and follows them to their end: arguments, work folder, exit codes, time
 * limits and killing. A Process is started, waited for or killed, and then asked for its exit
 * code; a start that fails returns false and leaves the reason in Error(). Running programs are
 * also looked up by pid and by file name, and Windows command lines are split into words without a
 * shell. The children are small scripts run by /bin/sh or a copy of it.
 */
#include "platform/process.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using plat::Process;

TEST(ProcessTest, ExitCodesReachTheCaller)
{
    struct {
        const char* script;
        // A child ended by a signal reports 128 plus its number, as shells do: TERM is 15, which
        // gives 143.
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + 15}};
    for (auto& c : cases) {
        Process p;
        ASSERT_TRUE(p.Start("/bin/sh", {"-c", c.script})) << p.Error();
        EXPECT_TRUE(p.Wait(5000));
        EXPECT_FALSE(p.IsRunning());
        EXPECT_EQ(p.ExitCode(), c.code) << c.script;
    }
}

TEST(ProcessTest, ArgumentsReachTheChildUnchanged)
{
    plat::test::TempDir dir;
    // Quotes, a star, separators and a command substitution, each of which a shell would act on if
    // it saw this text as code.
    const std::string tricky = "a b $(touch " + dir.Path() + "pwned) `x` ; | & \"q\" 'r' *";
    Process p;
    // The child writes its argument back exactly; any shell on the way would
    // have split it or run the $(...).
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "printf '%s' \"$1\" > out.txt", "sh", tricky}, dir.Path()));
    ASSERT_TRUE(p.Wait(5000));
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(dir.Read("out.txt"), tricky);
    struct stat st;
    // Had the $(touch ...) run anywhere, this file would exist.
    EXPECT_NE(stat((dir / "pwned").c_str(), &st), 0);
}

TEST(ProcessTest, WaitTimesOutAndKillEnds)
{
    Process p;
    // With exec the sleep takes the place of the shell, so Kill reaches it directly and no sleep
    // is left behind.
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "exec sleep 30"}));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.Wait(100));
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    // The upper limit is wide, to allow for a busy machine, yet far below the 30 seconds of the
    // child.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(p.IsRunning());
    // -1 stands for no exit code yet.
    EXPECT_EQ(p.ExitCode(), -1);
    EXPECT_TRUE(plat::IsPidRunning(p.Pid()));
    p.Kill();
    EXPECT_FALSE(p.IsRunning());
    // KILL is signal 9, which gives 137.
    EXPECT_EQ(p.ExitCode(), 128 + 9);
    EXPECT_FALSE(plat::IsPidRunning(p.Pid()));
}

TEST(ProcessTest, ReportsWhatCannotStart)
{
    plat::test::TempDir dir;
    Process p;
    EXPECT_FALSE(p.Start("NOSUCHPROGRAM.EXE", {}));
    EXPECT_NE(p.Error().find("NOSUCHPROGRAM.EXE"), std::string::npos);
    EXPECT_FALSE(p.Start(dir / "missing", {}));
    // The program is fine here; the missing work folder alone must make the start fail.
    EXPECT_FALSE(p.Start("/bin/sh", {"-c", "exit 0"}, dir / "nofolder"));
    dir.Write("noexec", "#!/bin/sh\n");
    EXPECT_FALSE(p.Start(dir / "noexec", {}));
    EXPECT_FALSE(p.Error().empty());
}

TEST(ProcessTest, ExeNamesAndWorkFolder)
{
    plat::test::TempDir dir;
    Process p;
    ASSERT_TRUE(p.Start("SH.EXE", {"-c", "pwd > where.txt"}, dir.Path())) << p.Error();
    ASSERT_TRUE(p.Wait(5000));
    char real[4096];
    // The shell may print the folder with its links resolved, so the expected path is resolved as
    // well.
    ASSERT_TRUE(realpath(dir.Path().c_str(), real));
    EXPECT_EQ(dir.Read("where.txt"), std::string(real) + "\n");
}

TEST(ProcessTest, FindsRunningProgramsByFileName)
{
    plat::test::TempDir dir;
    // A copy of the shell under a name of its own, so only our child has it.
    // Named after this test process, so parallel runs do not see each other.
    const std::string name = "TessProbe" + std::to_string(getpid());
    std::string upper = name;
    for (char& ch : upper)
        ch = char(std::toupper((unsigned char)ch));
    std::string prog = dir / name;
    {
        // The block closes the copy before it is run: Linux refuses to execute a file that is
        // still open for writing.
        std::ifstream in("/bin/sh", std::ios::binary);
        std::ofstream out(prog, std::ios::binary);
        out << in.rdbuf();
    }
    chmod(prog.c_str(), 0755);
    // Nothing of that name runs yet, so the matches below must come from the child.
    EXPECT_FALSE(plat::IsProcessRunning(name));
    Process p;
    // The probe itself must stay (no exec); its short sleeps write nowhere,
    // so none holds the test's output open once the probe is killed.
    ASSERT_TRUE(p.Start(prog, {"-c", "exec >/dev/null 2>&1; while :; do sleep 1; done"})) << p.Error();
    for (const std::string& asked : {name, upper + ".EXE", "C:\\ANY\\" + upper + ".exe", "/x/" + name + ".bin"})
        EXPECT_TRUE(plat::IsProcessRunning(asked)) << asked;
    // The name must match as a whole; having the same ending is not enough.
    EXPECT_FALSE(plat::IsProcessRunning("Other" + name));
    p.Kill();
    EXPECT_FALSE(plat::IsProcessRunning(name));
}

TEST(ProcessTest, SplitsWindowsCommandLines)
{
    struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"TESSADMIN.EXE INST", {"TESSADMIN.EXE", "INST"}},
        {"  PROG.EXE   /A  ", {"PROG.EXE", "/A"}},
        {"\"C:\\Program Files\\X.EXE\" \"a b\" c", {"C:\\Program Files\\X.EXE", "a b", "c"}},
        {"DIR=C:\\WORK\\ $(rm) ;x", {"DIR=C:\\WORK\\", "$(rm)", ";x"}},
        {"a\\\"b \"\"", {"a\"b", ""}},
        {"", {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(plat::SplitCommandLine(c.line), c.words) << c.line;
}

} // namespace
