// The real installer (its end-to-end variant) installs the medium.
#include "tools/common/tests/ToolHarness.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using tooltest::TempDir;

namespace {

std::string Slurp(const std::string& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool WaitFor(tooltest::ToolRun& run, const QString& command, const QString& answer, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (run.Ask(command) == answer)
            return true;
        QThread::msleep(200);
    }
    return false;
}

} // namespace

TEST(SetupEndToEnd, InstallsTheMediumInItalian)
{
    const std::string bin = tooltest::BinDir();
    const std::string medium = bin + "../medium/";
    if (!fs::exists(bin + "setup-e2e") || !fs::exists(medium + "setup.lst"))
        GTEST_SKIP() << "no medium or no setup-e2e";
    TempDir dir;
    fs::copy(medium, dir / "medium", fs::copy_options::recursive);
    fs::remove(dir / "medium/setup");
    fs::copy_file(bin + "setup-e2e", dir / "medium/setup");
    for (const char* d : {"home/Desktop", "tmp"})
        fs::create_directories(dir / d);
    QProcessEnvironment env = tooltest::Desktop(dir);
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    env.insert("HOME", q(dir / "home"));
    env.insert("XDG_DATA_HOME", q(dir / "home/.local/share"));
    env.insert("XDG_CONFIG_HOME", q(dir / "home/.config"));
    env.insert("XDG_DESKTOP_DIR", q(dir / "home/Desktop"));
    env.insert("TMPDIR", q(dir / "tmp"));
    env.insert("TESSORA_REBOOT_REQUIRED_FILE", q(dir / "reboot-required"));
    env.insert("LANG", "en_US.UTF-8");
    env.insert("TESSORA_SETUP_NOT_ROOT", "1"); // a user installing into their home
    tooltest::ToolRun run(dir, env);
    ASSERT_TRUE(run.Start(dir / "medium/setup"));
    EXPECT_EQ(run.Ask("page"), "CWelcomeDlg");
    EXPECT_EQ(run.Ask("language Italiano"), "OK");
    EXPECT_EQ(run.Ask("read title"), "Tessora");
    EXPECT_TRUE(run.Ask("read intro").startsWith("Questo programma installerà Tessora nel computer."));
    const char* pictures = std::getenv("SETUP_SCREENSHOTS");
    if (pictures)
        run.Ask("grab welcome.png");
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CBackupDlg"));
    EXPECT_EQ(run.Ask("read text"), "Non sono state rilevate installazioni precedenti.");
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CSetupDlg"));
    EXPECT_EQ(run.Ask("read step2"), "Copia dei file di installazione");
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CCompleteDlg", 240000));
    EXPECT_EQ(run.Ask("result"), "result=1 steps=4");
    EXPECT_EQ(run.Ask("read result"), "Installazione di Tessora completata con successo.");
    if (pictures)
        run.Ask("grab complete.png");
    EXPECT_EQ(run.Ask("finish"), "OK");

    const std::string inst = dir / "home/.local/share/olvaro/Tessora/";
    EXPECT_TRUE(fs::exists(inst + "Tessora") || !fs::exists(dir / "medium/Program/Tessora"));
    EXPECT_TRUE(fs::exists(inst + "Setup.log"));
    EXPECT_NE(Slurp(inst + "TESSORA.INI").find("LanguageSetup=0410"), std::string::npos);
    EXPECT_NE(Slurp(inst + "MCALC/config.dat").find("FILEDIR=" + inst + "MCALC/DATI"), std::string::npos);
    EXPECT_NE(Slurp(dir / "registry/HKLM.reg").find("Lang=dword:00000410"), std::string::npos)
        << Slurp(dir / "registry/HKLM.reg");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    if (fs::exists(inst + "Tessora")) {
        const std::string link = dir / "home/.local/share/applications/Olvaro/Tessora.desktop";
        ASSERT_TRUE(fs::exists(link));
        QProcess validate;
        validate.start("desktop-file-validate", {q(link)});
        if (validate.waitForFinished(20000)) {
            EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        }
    }
}
