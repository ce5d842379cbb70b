// The built MatchCalc program on a copy of the demo calculator folder.
#include "matchcalc/tests/TestFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Runs MatchCalc in `dir` without a display; its exit status.
int RunMatchCalc(const fs::path& dir, std::string* err)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    // The child uses this path after its chdir, so a relative value is looked up from `dir`, not
    // from where the tests were started.
    std::string exe = std::string(bin ? bin : ".") + "/MatchCalc";
    const std::string errFile = (dir / "stderr.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        // Failures in the child leave through _exit(127), so it never returns into the test code
        // it shares with the parent.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // Set after the fork, so the test process keeps its own environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (FILE* f = std::freopen(errFile.c_str(), "w", stderr); !f)
            _exit(127);
        // Returns only when the program could not be started; stderr, already redirected, stays so
        // across the exec.
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Blocks until the program ends, so the error file is complete when it is read.
    waitpid(pid, &status, 0);
    std::ifstream in(errFile);
    *err = std::string(std::istreambuf_iterator<char>(in), {});
    // A program killed by a signal gives -1, which cannot equal a real exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class MatchCalcProgramTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        const char* src = std::getenv("TESSORA_SOURCE_DIR");
        // Stops here when the variable is unset, since a path cannot be built from a null pointer.
        ASSERT_NE(src, nullptr);
        fs::copy(fs::path(src) / "data/demo/MCALC", dir_, fs::copy_options::recursive);
    }
    std::string Run(int expectStatus = 0)
    {
        std::string err;
        // A mismatch prints the program's stderr and lets the test go on.
        EXPECT_EQ(RunMatchCalc(dir_, &err), expectStatus) << err;
        return err;
    }
};

TEST_F(MatchCalcProgramTest, ProductListAndProductInformation)
{
    Write("GETINFO.DAT", "GETINFO=2\r\n");
    Run();
    EXPECT_EQ(Read("ERROR.DAT"), "Tinvar Error cod. = 0.\r\nDescription = Normal execution, no errors found.\r\n");
    EXPECT_EQ(Read("INFO.DAT"), "0;0;DEMO;INTMATT Interior matt emulsion;DEMO;\r\n"
                                "0;1;DEMO;EXTACRYL Exterior masonry paint;DEMO;\r\n"
                                "0;2;DEMO;ENAMEL Alkyd gloss enamel;DEMOSB;\r\n");

    Write("GETINFO.DAT", "GETINFO=1\r\n");
    Write("PROD.DAT", "GRUPPO=00\r\nPRODOTTO=01\r\n");
    Run();
    EXPECT_EQ(Read("ERROR.DAT"), "Tinvar Error cod. = 0.\r\nDescription = Normal execution, no errors found.\r\n");
    std::string info = Read("INFO.DAT");
    // Without a BASI section, find gives npos and the whole text is compared, so the check fails.
    EXPECT_EQ(info.substr(0, info.find("\r\nBASI")),
              "UM=192\r\nOUNCE=31.24\r\nPEZZATURE\r\n0=1 L\r\n1=4 L\r\n2=10 L\r\n3=15 L\r\n");
    EXPECT_NE(info.find("\r\nBASI\r\n0=BASE P\r\n1=BASE D\r\n2=BASE C\r\n\r\nCOLORANTI"), std::string::npos)
        << info;
    EXPECT_NE(info.find("\r\nCOLORANTI\r\n0=TW Titanium white\r\n1=BK Carbon black\r\n"), std::string::npos) << info;
}

TEST_F(MatchCalcProgramTest, JobErrorsEndTheRunWithTheirCode)
{
    Write("GETINFO.DAT", "GETINFO=0\r\n");
    Write("PROD.DAT", "GRUPPO=00\r\nPRODOTTO=00\r\n");
    // Only two values stand before the -1.
    Write("SPETTRO.DAT", "SPETTRO=1.00,2.00,-1,");
    // The job's error shows in ERROR.DAT alone; the exit status is still 0.
    Run();
    EXPECT_EQ(Read("ERROR.DAT"),
              "Tinvar Error cod. = 3.\r\nDescription = Corrupt standard information (spettro.dat).\r\n");
}

TEST_F(MatchCalcProgramTest, MissingFolderKeyEndsWithoutResultAndWithoutWaiting)
{
    // Replaces the demo configuration with one that has no FILEDIR.
    Write("config.dat", "[MCALC]\r\nKSDIR=.\r\n");
    Write("GETINFO.DAT", "GETINFO=2\r\n");
    std::string err = Run();
    EXPECT_NE(err.find("Configuration parameter 'FILEDIR' missing in CONFIG.DAT file !!!"), std::string::npos);
    EXPECT_FALSE(fs::exists("ERROR.DAT"));
    EXPECT_FALSE(fs::exists("INFO.DAT"));
}
