// The built MatchCalc program running a first match (its search on the
// form's own thread) and a correction (in the correction form) on a copy of
// the demo calculator folder.
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/tools/DemoJobs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

using namespace demojobs;

namespace {

// `mask`: the umask the program starts with (-1: ours).
int RunProgram(const fs::path& dir, int mask = -1)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    const std::string exe = std::string(bin ? bin : ".") + "/MatchCalc";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (mask >= 0)
            umask(mode_t(mask));
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!std::freopen("stderr.txt", "w", stderr))
            _exit(127);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class ProgramJobsTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        const char* src = std::getenv("TESSORA_SOURCE_DIR");
        ASSERT_NE(src, nullptr);
        fs::copy(fs::path(src) / "data/demo/MCALC", dir_, fs::copy_options::recursive);
        // A deep earth tone of the cards, made on the deep white base.
        standard_ = ReadCard(fs::path(src) / "data/demo/BIN/COLORS/HERITAGE.BIN").at(11).Refl;
    }
    std::vector<double> standard_;
};

TEST_F(ProgramJobsTest, FirstMatchThenCorrectionOfItsBatch)
{
    WriteFirstMatchJob(standard_, 0, 0, 1);
    ASSERT_EQ(RunProgram(dir_), 0);
    EXPECT_EQ(Read("ERROR.DAT"), "Tinvar Error cod. = 0.\r\nDescription = Normal execution, no errors found.\r\n")
        << Read("stderr.txt");
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok);
    ASSERT_FALSE(f.Lines.empty());
    EXPECT_LT(f.DeltaE, 1.0);
    EXPECT_EQ(Read("TOTPERM.DAT"), "PERMUTAZIONI=1820\r\n");

    // The same can, short of half its first colorant, as a batch.
    Kit kit;
    ASSERT_TRUE(kit.Load(0, 0));
    std::vector<double> units, idx;
    std::map<std::string, double> volumes;
    for (size_t j = 0; j < f.Lines.size(); ++j) {
        const double u = std::floor(f.Lines[j].second[0] * (j == 0 ? 0.5 : 1.0));
        units.push_back(u);
        idx.push_back(kit.ActColIndex(f.Lines[j].first));
        volumes[f.Lines[j].first] += u * kit.OunceSize / kit.UnitSteps;
    }
    ASSERT_LT(f.Base, kit.Product.NumWhiteBases);
    const int baseNumber = kit.Product.WhiteBaseColorant[size_t(f.Base)];
    const double nominal = kit.Product.WhiteBaseCan[size_t(f.Base)][1].Nominal;
    Write("GETINFO.DAT", "GETINFO=3\r\n");
    Write("BATCH.DAT", ListLine("BATCH", kit.Mix(baseNumber, nominal, volumes)));
    Write("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
    Write("ACTBASE.DAT", "BASE=" + std::to_string(f.Base) + "\r\nLIMITI_LATTA=1\r\n");
    Write("ACTCOL.DAT", ListLine("ACTCOL", idx, "%.0f,"));
    Write("ACTQUANT.DAT", ListLine("ACTQUANT", units, "%.0f,"));
    ASSERT_EQ(RunProgram(dir_), 0);
    EXPECT_FALSE(fs::exists("ERROR.DAT")) << Read("ERROR.DAT");
    FormulaFile c = ReadFormula();
    ASSERT_TRUE(c.Ok) << Read("stderr.txt");
    for (const auto& [name, v] : c.Lines)
        volumes[name] += v[0] * kit.OunceSize / kit.UnitSteps;
    EXPECT_LT(kit.DeltaE(standard_, kit.Mix(baseNumber, nominal, volumes)), 1.0);
}

// Started with no umask at all, the calculator still writes nothing that
// other users could change.
TEST_F(ProgramJobsTest, ItsFilesAreNotWritableByOthersWhateverTheUmask)
{
    WriteFirstMatchJob(standard_, 0, 0, 1);
    std::set<fs::path> before;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        before.insert(e.path());
    ASSERT_EQ(RunProgram(dir_, 0), 0);
    int made = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        // stderr.txt is the test's own, opened before the program starts.
        if (before.count(e.path()) || e.path().filename() == "stderr.txt")
            continue;
        ++made;
        EXPECT_EQ(e.status().permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none)
            << e.path();
    }
    EXPECT_GT(made, 0); // the answer files at least
}
