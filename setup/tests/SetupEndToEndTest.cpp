// The real installer (its end-to-end variant) installs the medium.
#include "platform/testing/WaitFor.h"
#include "tools/common/tests/ToolHarness.h"

#include "platform/dao.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using tooltest::TempDir;

namespace {

std::string Slurp(const std::string& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The first of the answers the program gives to the command within the
// bound; empty when it gave none of them.
QString WaitForAny(tooltest::ToolRun& run, const QString& command, const QStringList& answers, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < plat::test::Scaled(ms)) {
        const QString answer = run.Ask(command);
        if (answers.contains(answer))
            return answer;
        QThread::msleep(200);
    }
    return {};
}

bool WaitFor(tooltest::ToolRun& run, const QString& command, const QString& answer, int ms = 120000)
{
    return !WaitForAny(run, command, {answer}, ms).isEmpty();
}

// The ELF files under a folder: programs and libraries.
std::vector<std::string> ElfFiles(const std::string& root)
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        char head[4] = {};
        std::ifstream(e.path(), std::ios::binary).read(head, 4);
        if (std::string(head, 4) == "\177ELF")
            files.push_back(e.path().string());
    }
    return files;
}

QString Output(const QString& program, const QStringList& args, int* exitCode = nullptr,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return "not finished";
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAll());
}

// A program's end-to-end variant beside the installed program, with the run
// path the installed one has, so that it loads the installed libraries.
bool PlaceVariant(const std::string& variant, const std::string& target, const std::string& runPath)
{
    std::error_code ec;
    fs::copy_file(variant, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    const std::string script = target + ".cmake";
    std::ofstream(script) << "file(RPATH_SET FILE \"" << target << "\" NEW_RPATH \"" << runPath << "\")\n";
    int code = -1;
    Output(SETUP_CMAKE, {"-P", QString::fromStdString(script)}, &code);
    fs::remove(script);
    return code == 0;
}

void SetTimes(const std::string& root, std::time_t when)
{
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct timespec t[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
}

// A small file system of its own at a folder, for as long as it lives
// (root may mount one; elsewhere the test that needs it is skipped).
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size, unsigned long flags = 0) : m_folder(folder)
    {
        fs::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A socket left in a folder: a file no copy can read.
void LeaveSocket(const std::string& path)
{
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
    ::close(s);
}

} // namespace

// A copy of the medium with the installer's end-to-end variant in place of
// the installer, and a home of its own.
class SetupEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Pictures asked for by SETUP_SCREENSHOTS=<folder> are kept there.
        const char* keep = std::getenv("SETUP_SCREENSHOTS");
        if (!keep || IsSkipped())
            return;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    void SetUp() override
    {
        bin = tooltest::BinDir();
        medium = bin + "../medium/";
        if (!fs::exists(bin + "setup-e2e") || !fs::exists(medium + "setup.lst"))
            GTEST_SKIP() << "no medium or no setup-e2e";
        fs::copy(medium, dir / "medium", fs::copy_options::recursive);
        fs::remove(dir / "medium/setup");
        fs::copy_file(bin + "setup-e2e", dir / "medium/setup");
        for (const char* d : {"home/Desktop", "tmp"})
            fs::create_directories(dir / d);
        env = tooltest::Desktop(dir);
        env.insert("HOME", q(dir / "home"));
        env.insert("XDG_DATA_HOME", q(dir / "home/.local/share"));
        env.insert("XDG_CONFIG_HOME", q(dir / "home/.config"));
        env.insert("XDG_DESKTOP_DIR", q(dir / "home/Desktop"));
        env.insert("TMPDIR", q(dir / "tmp"));
        env.insert("TESSORA_REBOOT_REQUIRED_FILE", q(dir / "reboot-required"));
        env.insert("LANG", "en_US.UTF-8");
        env.insert("TESSORA_SETUP_NOT_ROOT", "1"); // a user installing into their home
        inst = dir / "home/.local/share/olvaro/Tessora/";
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // Runs the wizard through its pages; the result page's text.
    QString Install(const QString& language, const QStringList& args = {}, const char* shots = nullptr,
                    const std::string& program = {}, const std::string& browseTo = {})
    {
        fs::remove(dir / "run/control");
        tooltest::ToolRun run(dir, env);
        if (!run.Start(program.empty() ? dir / "medium/setup" : program, args))
            return "not started";
        if (!args.contains("/REBOOT")) {
            EXPECT_EQ(run.Ask("page"), "CWelcomeDlg");
            EXPECT_EQ(run.Ask("language " + language), "OK");
            if (shots)
                run.Ask(QString("grab %1-welcome.png").arg(shots));
            EXPECT_EQ(run.Ask("next"), "OK");
            EXPECT_TRUE(WaitFor(run, "page", "CBackupDlg"));
            backupText = run.Ask("read text");
            if (shots)
                run.Ask(QString("grab %1-backup.png").arg(shots));
            EXPECT_EQ(run.Ask("next"), "OK");
            // A failed backup goes straight to the result page.
            if (WaitForAny(run, "page", {"CSetupDlg", "CCompleteDlg"}, 20000) == "CCompleteDlg")
                return Finish(run, shots);
            stepText = run.Ask("read step2");
            if (!browseTo.empty()) {
                fs::create_directories(browseTo);
                EXPECT_EQ(run.Ask("click folderChange"), "OK");
                QElapsedTimer t;
                t.start();
                while (run.Ask(q("browse " + browseTo)) != "OK" && t.elapsed() < plat::test::Scaled(20000))
                    QThread::msleep(100);
                EXPECT_TRUE(WaitFor(run, "read folder", q(browseTo + "/"), 20000));
            }
            EXPECT_EQ(run.Ask("next"), "OK");
        }
        if (!WaitFor(run, "page", "CCompleteDlg", 240000))
            return "no result page";
        return Finish(run, shots);
    }

    // On the result page: its text, then Finish and the program's end.
    QString Finish(tooltest::ToolRun& run, const char* shots)
    {
        if (shots)
            run.Ask(QString("grab %1-complete.png").arg(shots));
        QString result = run.Ask("read result");
        resultState = run.Ask("result");
        EXPECT_EQ(run.Ask("finish"), "OK");
        QElapsedTimer t;
        t.start();
        while (run.Ask("ping") == "OK" && t.elapsed() < plat::test::Scaled(30000))
            QThread::msleep(100);
        exitCode = run.Process().waitForFinished(30000) && run.Process().exitStatus() == QProcess::NormalExit
                       ? run.Process().exitCode()
                       : -1;
        return result;
    }

    // The installed main program's end-to-end variant, started in its folder.
    bool StartInstalledTessora(tooltest::ToolRun& tessora)
    {
        if (!PlaceVariant(bin + "Tessora-e2e", inst + "Tessora-e2e", "$ORIGIN"))
            return false;
        fs::remove(dir / "run/control");
        if (!tessora.Start(inst + "Tessora-e2e", {}, inst))
            return false;
        QElapsedTimer t;
        t.start();
        while (!tessora.Ask("state").contains("started=1") && t.elapsed() < 60000)
            QThread::msleep(200);
        return tessora.Ask("state").contains("started=1");
    }

    // An earlier installation the registry names, without installing one.
    void PretendInstalledAt(const std::string& folder)
    {
        fs::create_directories(folder);
        fs::create_directories(dir / "registry");
        std::ofstream(dir / "registry/HKLM.reg", std::ios::app)
            << "[Software\\Olvaro\\Tessora]\nPath=sz:" << folder << "\n";
    }

    std::string bin, medium, inst;
    TempDir dir;
    QProcessEnvironment env;
    QString backupText, stepText, resultState;
    int exitCode = -1;
};

TEST_F(SetupEndToEnd, InstallsTheMediumInItalianThenUpgradesKeepingTheShopsData)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "starts the installed programs, whose QtWebEngine stops AddressSanitizer";
#endif
    const char* shots = std::getenv("SETUP_SCREENSHOTS");
    EXPECT_EQ(Install("Italiano", {}, shots ? "setup" : nullptr), "Installazione di Tessora completata con successo.");
    EXPECT_EQ(backupText, "Non sono state rilevate installazioni precedenti.");
    EXPECT_EQ(stepText, "Copia dei file di installazione");
    EXPECT_EQ(resultState, "result=1 steps=4");
    EXPECT_TRUE(fs::exists(inst + "Setup.log"));
    EXPECT_NE(Slurp(inst + "TESSORA.INI").find("LanguageSetup=0410"), std::string::npos);
    EXPECT_EQ(Slurp(inst + "TESSORA.INI").find("LanguageId"), std::string::npos);
    EXPECT_NE(Slurp(inst + "MCALC/config.dat").find("FILEDIR=" + inst + "MCALC/DATI"), std::string::npos);
    const std::string hklm = Slurp(dir / "registry/HKLM.reg");
    EXPECT_NE(hklm.find("Lang=dword:00000410"), std::string::npos) << hklm;
    EXPECT_NE(hklm.find("Path=sz:" + inst), std::string::npos) << hklm;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a staging folder was left";
    EXPECT_EQ(exitCode, 0);
    // The kit's settings come with the demo installation; they hold its password hashes.
    ASSERT_TRUE(fs::exists(inst + "TessAdmin/TessAdmin.ini"));
    EXPECT_EQ(fs::status(inst + "TessAdmin/TessAdmin.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    if (fs::exists(medium + "Controls/libovDeltaGauge.so")) {
        EXPECT_NE(hklm.find("libovDeltaGauge.so"), std::string::npos) << "the controls were not registered";
    }
    if (fs::exists(inst + "Tessora")) {
        for (const std::string& link :
             {dir / "home/.local/share/applications/Olvaro/Tessora.desktop", dir / "home/Desktop/Tessora.desktop"}) {
            ASSERT_TRUE(fs::exists(link));
            QProcess validate;
            validate.start("desktop-file-validate", {q(link)});
            if (validate.waitForFinished(20000)) {
                EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
            }
        }
        // The kit gets its entry only when the medium carries it.
        EXPECT_EQ(fs::exists(dir / "home/.local/share/applications/Olvaro/Tessora Administration Kit.desktop"),
                  fs::exists(medium + "TessAdmin/TessAdmin"));
    }

    // Every installed program and library finds what it links, and so do
    // the medium's controls.
    std::vector<std::string> elves = ElfFiles(inst);
    EXPECT_FALSE(elves.empty());
    for (const auto& c : ElfFiles(medium + "Controls"))
        elves.push_back(c);
    for (const auto& elf : elves) {
        const QString out = Output("ldd", {q(elf)});
        EXPECT_FALSE(out.contains("not found")) << elf << "\n" << out.toStdString();
        EXPECT_TRUE(fs::status(elf).permissions() ==
                    (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec))
            << elf;
    }
    // The Jet reader the programs start sits beside them (the kit, one folder
    // below, finds it one folder up) and reads the demo's partner database.
    if (fs::exists(bin + "JetRead")) {
        ASSERT_TRUE(fs::exists(inst + "JetRead"));
        int code = -1;
        const QString out = Output(q(inst + "JetRead"), {q(inst + "Max.mdb")}, &code, env);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.startsWith(QChar(1))) << out.toStdString();
    }
    // The controls register with the installed regsvr.
    for (const char* control : {"libovDeltaGauge.so", "libRowPanel40.so", "libovCurveView.so"}) {
        if (!fs::exists(inst + control))
            continue;
        int code = -1;
        const QString out = Output(q(inst + "regsvr"), {q(inst + control)}, &code, env);
        EXPECT_EQ(code, 0) << control << " " << out.toStdString();
    }
    // The installed kit opens its first window.
    if (fs::exists(inst + "TessAdmin/TessAdmin")) {
        QProcessEnvironment kenv = env;
        kenv.insert("TESSADMIN_TRACE", q(dir / "kit.txt"));
        QProcess kit;
        kit.setProcessEnvironment(kenv);
        kit.setWorkingDirectory(q(inst + "TessAdmin"));
        kit.start(q(inst + "TessAdmin/TessAdmin"), {});
        ASSERT_TRUE(kit.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (dir.Read("kit.txt").find("FORM frm") == std::string::npos && t.elapsed() < plat::test::Scaled(60000) &&
               kit.state() == QProcess::Running)
            kit.waitForFinished(100); // a kit that cannot load ends here
        EXPECT_NE(dir.Read("kit.txt").find("FORM frm"), std::string::npos)
            << "exit " << kit.exitCode() << ": " << kit.readAllStandardError().toStdString();
        kit.kill();
        kit.waitForFinished(10000);
    }
    // The tools open their windows: the installed ones, and the medium's start page.
    // (FileLaunch shows its chooser for a key of several data sheets.)
    const struct {
        std::string program, folder;
        QStringList args;
    } tools[] = {{"FileLaunch", inst, {"ENAMEL"}}, {"ovLinkTool", inst, {}}, {"execute", dir / "medium/", {}}};
    for (const auto& tool : tools) {
        if (!fs::exists(tool.folder + tool.program) || !fs::exists(bin + tool.program + "-e2e"))
            continue;
        const std::string variant = tool.folder + tool.program + "-e2e";
        ASSERT_TRUE(PlaceVariant(bin + tool.program + "-e2e", variant, "$ORIGIN")) << tool.program;
        fs::remove(dir / "run/control");
        tooltest::ToolRun run(dir, env);
        ASSERT_TRUE(run.Start(variant, tool.args, tool.folder)) << tool.program;
        QString caption;
        QElapsedTimer t;
        t.start();
        while ((caption = run.Ask("caption")).startsWith("ERR") && t.elapsed() < plat::test::Scaled(30000))
            QThread::msleep(100);
        EXPECT_FALSE(caption.startsWith("ERR")) << tool.program << ": " << caption.toStdString();
        run.Process().kill();
        run.Process().waitForFinished(10000);
        fs::remove(variant);
    }

    // The installed main program starts in Italian.
    if (fs::exists(inst + "Tessora") && fs::exists(bin + "Tessora-e2e")) {
        ASSERT_TRUE(PlaceVariant(bin + "Tessora-e2e", inst + "Tessora-e2e", "$ORIGIN"));
        fs::remove(dir / "run/control");
        QProcessEnvironment tenv = env;
        tenv.remove("TESSORA_PROGRAM_INI");
        tooltest::ToolRun tessora(dir, tenv);
        ASSERT_TRUE(tessora.Start(inst + "Tessora-e2e", {}, inst));
        QElapsedTimer t;
        t.start();
        while (!tessora.Ask("state").contains("started=1") && t.elapsed() < plat::test::Scaled(60000))
            QThread::msleep(200);
        EXPECT_TRUE(tessora.Ask("state").contains("started=1"));
        QString text;
        t.restart();
        while (t.elapsed() < plat::test::Scaled(30000)) {
            text.clear();
            for (const char* window : {"page", "2000", "0"})
                text += tessora.Ask(QString("eval %1 document.body.innerText").arg(window)) + "|";
            if (text.contains("Benvenuti"))
                break;
            QThread::msleep(200);
        }
        EXPECT_TRUE(text.contains("Benvenuti")) << text.toStdString();
        if (shots)
            tessora.Ask("grab tessora-italian.png");
        const std::string ini = Slurp(inst + "TESSORA.INI");
        EXPECT_NE(ini.find("Language=I"), std::string::npos) << ini;
        // The first start took the demo's price list into the shop's prices.
        // Its measurement database too: the shop's row goes into its table below.
        auto hasMeasures = [&] {
            try {
                dao::CDaoDatabase db;
                db.Open(inst + "DATABASE/CUSTOM/Measure.mdb");
                return db.QueryValue("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Measures'").m_l == 1;
            } catch (...) {
                return false;
            }
        };
        EXPECT_TRUE(plat::test::WaitFor(
            [&] {
                return fs::exists(inst + "DATABASE/Prices.mdb") && !fs::exists(inst + "DATABASE/PRICES.DAT") &&
                       fs::exists(inst + "DATABASE/CUSTOM/Measure.mdb") && hasMeasures();
            },
            60000));
        fs::remove(inst + "Tessora-e2e");
    }

    // The shop works with it: its dispenser, a setting, a custom formula of
    // a group, a stored measurement and the kit's own password.
    {
        std::string ini = Slurp(inst + "TESSORA.INI");
        ini += "[Operator]\r\nChanged=yes\r\n";
        std::ofstream(inst + "TESSORA.INI", std::ios::binary | std::ios::trunc) << ini;
        std::ofstream(inst + "MACHINES.INI", std::ios::binary | std::ios::trunc)
            << "[Machine 0]\r\nCod=FAST\r\nDescr=Shop dispenser\r\n";
        std::string kit = Slurp(inst + "TessAdmin/TessAdmin.ini");
        const auto at = kit.find("Advanced=");
        ASSERT_NE(at, std::string::npos);
        kit.replace(at, kit.find('\n', at) - at, "Advanced=$6$shop$ShopsOwnHash\r");
        std::ofstream(inst + "TessAdmin/TessAdmin.ini", std::ios::binary | std::ios::trunc) << kit;
        // One row each, in the program's own database where it made one.
        auto add = [](const std::string& file, const std::string& table, const std::string& column,
                      const std::string& value) {
            fs::create_directories(fs::path(file).parent_path());
            if (!fs::exists(file))
                dao::CDaoDatabase::Create(
                    file, {{table, {dao::CDaoFieldInfo{column, dao::FieldType::Text, 128, false, "", true}}}});
            dao::CDaoDatabase db;
            db.Open(file);
            db.Execute("INSERT INTO " + table + " (" + column + ") VALUES (?)", {dao::COleVariant::FromText(value)});
        };
        add(inst + "DATABASE/CUSTOM/2/Custom.mdb", "Formula", "Customer", "Rossi");
        add(inst + "DATABASE/CUSTOM/Measure.mdb", "Measures", "Desc", "Wall 3");
        // A colour dispensed: a record of the log the statistics read
        // (date, kind 2 a colour, name, quantity; little-endian), where the
        // shop's TESSORA.CFG [Options] Log has the program write it.
        std::string rec(44, '\0');
        rec[4] = 2;
        rec.replace(8, 10, "SHOP GREEN");
        rec[40] = char(0xE8), rec[41] = 3; // 1000
        std::string cfg = Slurp(inst + "TESSORA.CFG");
        const auto options = cfg.find('\n', cfg.find("[Options]"));
        ASSERT_NE(options, std::string::npos);
        cfg.insert(options + 1, "Log=LOGS\\SHOP.LOG\r\n");
        std::ofstream(inst + "TESSORA.CFG", std::ios::binary | std::ios::trunc) << cfg;
        fs::create_directories(inst + "LOGS");
        std::ofstream(inst + "LOGS/SHOP.LOG", std::ios::binary) << rec;
        // Its price, a pack, a colorant's density, a group's name and a label
        // sheet's margin, as the price page, the kit and the label setup
        // write them.
        {
            ASSERT_TRUE(fs::exists(inst + "DATABASE/Prices.mdb")) << "the first start made no price database";
            dao::CDaoDatabase prices;
            prices.Open(inst + "DATABASE/Prices.mdb");
            prices.Execute("UPDATE Prices SET Price1 = 9.99 WHERE Code = 'INTMATT' AND Size = 1000");
        }
        auto edit = [](const std::string& file, const std::string& from, const std::string& to) {
            std::string text = Slurp(file);
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << file << ": " << from;
            text.replace(at, from.size(), to);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        };
        edit(inst + "DATABASE/PROD.DAT", "\t10\t14\t", "\t10\t12\t");
        for (const char* language : {"En", "I"}) {
            const std::string folder = inst + "DATABASE/" + language + "/";
            edit(folder + "COLBASE.DAT", "\tW\t2050\t", "\tW\t2100\t");
            edit(folder + "COLGROUP.INI", "\n2=", "\n2=Shop's ");
            edit(folder + "LABELS.INI", "MargineSup=5\r", "MargineSup=12\r");
        }
    }
    const std::map<std::string, std::string> shops = [&] {
        std::map<std::string, std::string> files;
        for (const char* f :
             {"DATABASE/PROD.DAT", "DATABASE/En/COLBASE.DAT", "DATABASE/I/COLBASE.DAT", "DATABASE/En/COLGROUP.INI",
              "DATABASE/I/COLGROUP.INI", "DATABASE/En/LABELS.INI", "DATABASE/I/LABELS.INI", "LOGS/SHOP.LOG"})
            files[f] = Slurp(inst + f);
        return files;
    }();
    // The upgrade: a medium newer than every file of the shop.
    SetTimes(inst, std::time(nullptr) - 86400);
    SetTimes(dir / "medium", std::time(nullptr));
    EXPECT_EQ(Install("English", {}, shots ? "reinstall" : nullptr), "Tessora setup completed successfully.");
    EXPECT_TRUE(backupText.startsWith("Previous installation detected."));
    EXPECT_TRUE(fs::exists(dir / "home/.local/share/olvaro/Tessora.000/Setup.log"));
    EXPECT_NE(Slurp(inst + "TESSORA.INI").find("Changed=yes"), std::string::npos);
    EXPECT_NE(Slurp(inst + "TESSORA.INI").find("LanguageSetup=0409"), std::string::npos);
    EXPECT_EQ(Slurp(inst + "MACHINES.INI"), "[Machine 0]\r\nCod=FAST\r\nDescr=Shop dispenser\r\n");
    EXPECT_NE(Slurp(inst + "TessAdmin/TessAdmin.ini").find("Advanced=$6$shop$ShopsOwnHash"), std::string::npos);
    {
        dao::CDaoDatabase custom, measure;
        custom.Open(inst + "DATABASE/CUSTOM/2/Custom.mdb");
        EXPECT_EQ(custom.QueryValue("SELECT Customer FROM Formula").m_s, "Rossi");
        measure.Open(inst + "DATABASE/CUSTOM/Measure.mdb");
        EXPECT_EQ(measure.QueryValue("SELECT COUNT(*) FROM Measures WHERE Desc = 'Wall 3'").m_l, 1);
    }
    EXPECT_NE(Slurp(inst + "Setup.log").find(inst + "MACHINES.INI\t0x1\tKept: skipped"), std::string::npos);
    for (const auto& [file, bytes] : shops)
        EXPECT_EQ(Slurp(inst + file), bytes) << file;
    // The price list and the custom formulas the program takes in once are
    // not brought back to be taken in over the shop's own.
    EXPECT_NE(Slurp(inst + "Setup.log").find(inst + "DATABASE/PRICES.DAT\t0x1\tNot new: skipped"), std::string::npos);
    EXPECT_FALSE(fs::exists(inst + "DATABASE/PRICES.DAT"));
    for (const auto& e : fs::directory_iterator(inst + "DATABASE/CUSTOM"))
        EXPECT_NE(e.path().extension(), ".TXT") << e.path();
    // The demo's measurements were imported at the first start: the upgrade
    // does not bring them back to be imported a second time.
    EXPECT_FALSE(fs::exists(inst + "MEASURE.DAT"));
    EXPECT_FALSE(fs::exists(inst + "SAMPLE.DAT"));
    EXPECT_FALSE(fs::exists(dir / "home/.local/share/olvaro/Kept"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a staging folder was left";
    // The dispense history came along: the statistics of the colours show it.
    if (fs::exists(inst + "Tessora") && fs::exists(bin + "Tessora-e2e")) {
        fs::remove(dir / "trace.log");
        QProcessEnvironment tenv = env;
        tenv.remove("TESSORA_PROGRAM_INI");
        tooltest::ToolRun tessora(dir, tenv);
        ASSERT_TRUE(StartInstalledTessora(tessora));
        EXPECT_EQ(tessora.Ask("openpage CStatResChild kind=1"), "OK");
        QElapsedTimer t;
        t.start();
        while (dir.Read("trace.log").find("STATROWS") == std::string::npos && t.elapsed() < 30000)
            QThread::msleep(200);
        EXPECT_NE(dir.Read("trace.log").find("STATROWS 1\n"), std::string::npos) << dir.Read("trace.log");
        // The program works with the shop's pack and prices after its start.
        EXPECT_EQ(tessora.Ask("product INTMATT"), "INTMATT|Interior matt emulsion|1 2.5 5 10 12");
        tessora.Process().kill();
        tessora.Process().waitForFinished(10000);
        fs::remove(inst + "Tessora-e2e");
        ASSERT_TRUE(fs::exists(inst + "DATABASE/Prices.mdb"));
        dao::CDaoDatabase prices;
        prices.Open(inst + "DATABASE/Prices.mdb");
        EXPECT_DOUBLE_EQ(prices.QueryValue("SELECT Price1 FROM Prices WHERE Code = 'INTMATT' AND Size = 1000").m_d,
                         9.99);
        for (const auto& [file, bytes] : shops)
            EXPECT_EQ(Slurp(inst + file), bytes) << file;
    }
}

TEST_F(SetupEndToEnd, AFailedInstallationIsRestored)
{
    ASSERT_EQ(Install("English"), "Tessora setup completed successfully.");
    std::ofstream(inst + "mine.txt") << "operator";
    // A section that puts a file into a folder where the kept TESSORA.CFG
    // stands: step 3 cannot make the folder and fails.
    fs::create_directories(dir / "medium/Blocker");
    std::ofstream(dir / "medium/Blocker/x") << "x";
    std::string lst = Slurp(dir / "medium/setup.lst");
    lst.replace(lst.find("Dir3=TessAdmin"), 14, "Dir3=TessAdmin\nDir4=Blocker");
    lst += "\n[Blocker]\nPath=$(AppPath)TESSORA.CFG\n";
    std::ofstream(dir / "medium/setup.lst", std::ios::binary | std::ios::trunc) << lst;
    env.insert("TESSORA_AUTO_ANSWER", "6");
    EXPECT_EQ(Install("English"), "Tessora setup failed.");
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(Slurp(inst + "mine.txt"), "operator");
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a staging folder was left";
    EXPECT_FALSE(fs::exists(dir / "home/.local/share/olvaro/Tessora.000"));
}

// Every way an installation can fail ends the program with a code that
// says so, and what the failure said names its cause.
struct FailureRoad {
    const char* name;
    const char* disk; // a small file system at the root path ("": none)
    unsigned long diskFlags;
    const char* answer; // to every question
    enum Prepare { Nothing, UnreadableFile, BigFile, NoLibrary, NoCalculator } prepare;
    const char* said;   // in a message shown ("": the medium's size in MB needed)
    bool previousStays; // the earlier installation is where it was
};

void PrintTo(const FailureRoad& road, std::ostream* os)
{
    *os << road.name;
}

class SetupFailureRoad : public SetupEndToEnd, public ::testing::WithParamInterface<FailureRoad> {};

TEST_P(SetupFailureRoad, SaysWhyAndExitsNonZero)
{
    const FailureRoad& road = GetParam();
    const std::string root = dir / "home/.local/share/olvaro/";
    const std::string old = dir / "old/Tessora";
    std::unique_ptr<SmallDisk> disk;
    if (*road.disk) {
        disk = std::make_unique<SmallDisk>(root, road.disk, road.diskFlags);
        if (!disk->Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    }
    std::string said = road.said;
    if (road.prepare != FailureRoad::Nothing && road.prepare != FailureRoad::NoCalculator) {
        // An earlier installation that must come out of it as it was.
        PretendInstalledAt(old);
        std::ofstream(old + "/TESSORA.INI") << "[Shop]\r\nMine=1\r\n";
    }
    switch (road.prepare) {
    case FailureRoad::UnreadableFile:
        LeaveSocket(old + "/printer.sock");
        break;
    case FailureRoad::BigFile:
        std::ofstream(old + "/BIG.DAT") << std::string(3 << 20, 'x');
        break;
    case FailureRoad::NoLibrary:
        ASSERT_TRUE(fs::remove(dir / "medium/Program/libovChroma.so"));
        break;
    case FailureRoad::NoCalculator:
        ASSERT_TRUE(fs::remove_all(dir / "medium/MCALC") > 0);
        break;
    case FailureRoad::Nothing:
        break;
    }
    if (said.empty()) {
        // What the installation needs: the medium's files once (the staging
        // copy goes to another disk here), not twice.
        std::uintmax_t bytes = 0;
        for (const char* section : {"Program", "Controls", "MCALC", "TessAdmin"})
            if (const std::string folder = dir / (std::string("medium/") + section); fs::exists(folder))
                for (const auto& e : fs::recursive_directory_iterator(folder)) {
                    struct stat st;
                    if (::lstat(e.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                        bytes += std::uintmax_t(st.st_size);
                }
        said = " " + std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB needed)";
    }
    env.insert("TESSORA_AUTO_ANSWER", road.answer);
    EXPECT_EQ(Install("English"), "Tessora setup failed.");
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(dir.Read("trace.log").find(said), std::string::npos) << said << "\n" << dir.Read("trace.log");
    // Nothing half made stays behind: no partial backup, no kept files, no
    // installation.
    EXPECT_FALSE(fs::exists(root + "Tessora.000"));
    EXPECT_FALSE(fs::exists(root + "Kept"));
    EXPECT_FALSE(fs::exists(inst));
    if (road.previousStays) {
        EXPECT_NE(Slurp(old + "/TESSORA.INI").find("Mine=1"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SetupFailureRoad,
    ::testing::Values(
        FailureRoad{"UnreadableFileOfTheEarlierInstallation", "", 0, "1", FailureRoad::UnreadableFile,
                    "No such device or address", true},
        FailureRoad{"BackupDoesNotFitBesideIt", "2m", 0, "1", FailureRoad::BigFile, "MB needed", true},
        FailureRoad{"DiskLowAndTheUserStops", "8m", 0, "7", FailureRoad::Nothing, "", false},
        FailureRoad{"HomeCannotRunPrograms", "2g", MS_NOEXEC, "1", FailureRoad::Nothing,
                    "cannot run from where they were installed", false},
        FailureRoad{"MediumLacksALibraryOfItsOwn", "", 0, "1", FailureRoad::NoLibrary, "Program/libovChroma.so", true},
        FailureRoad{"MediumLacksTheCalculator", "", 0, "1", FailureRoad::NoCalculator, "\nMCALC\n", false}),
    [](const ::testing::TestParamInfo<FailureRoad>& info) { return std::string(info.param.name); });

// A first installation that failed is not taken for the shop's by the next
// try, which installs afresh, the demo's measurements included.
TEST_F(SetupEndToEnd, AFailedFirstInstallationIsNotTakenForTheShops)
{
    const std::string lst = Slurp(dir / "medium/setup.lst");
    fs::create_directories(dir / "medium/Blocker");
    std::ofstream(dir / "medium/Blocker/x") << "x";
    std::string blocked = lst;
    blocked.replace(blocked.find("Dir3=TessAdmin"), 14, "Dir3=TessAdmin\nDir4=Blocker");
    blocked += "\n[Blocker]\nPath=$(AppPath)TESSORA.CFG\n";
    std::ofstream(dir / "medium/setup.lst", std::ios::binary | std::ios::trunc) << blocked;
    env.insert("TESSORA_AUTO_ANSWER", "6");
    EXPECT_EQ(Install("English"), "Tessora setup failed.");
    EXPECT_NE(exitCode, 0);
    std::ofstream(dir / "medium/setup.lst", std::ios::binary | std::ios::trunc) << lst;
    EXPECT_EQ(Install("English"), "Tessora setup completed successfully.");
    EXPECT_EQ(exitCode, 0);
    const std::string log = Slurp(inst + "Setup.log");
    EXPECT_NE(log.find(inst + "TESSORA.INI\t0x1\tNew: copied"), std::string::npos) << log;
    EXPECT_EQ(log.find("Not new: skipped"), std::string::npos) << log;
    EXPECT_EQ(fs::exists(inst + "MEASURE.DAT"), fs::exists(medium + "Program/MEASURE.DAT"));
}

// Whatever the user's umask, nothing setup makes is writable by others,
// and the kit's password hashes are readable by their owner alone.
TEST_F(SetupEndToEnd, UnderAnOpenUmaskNothingIsWritableByOthers)
{
    const mode_t before = ::umask(0);
    const QString result = Install("English");
    ::umask(before);
    ASSERT_EQ(result, "Tessora setup completed successfully.");
    std::vector<std::string> open;
    for (const char* top : {"home", "registry"})
        for (const auto& e : fs::recursive_directory_iterator(dir / top)) {
            struct stat st;
            if (::lstat(e.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 022))
                open.push_back(e.path().string());
        }
    EXPECT_TRUE(open.empty()) << open.size() << " open, first " << open.front();
    struct stat st;
    ASSERT_EQ(::stat((inst + "TessAdmin/TessAdmin.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SetupEndToEnd, ARestartSectionContinuesAfterTheRestart)
{
    std::string lst = Slurp(dir / "medium/setup.lst");
    const std::string from = "[MCALC]\nPath=$(AppPath)MCALC\nFlags=1";
    ASSERT_NE(lst.find(from), std::string::npos);
    lst.replace(lst.find(from), from.size(), from + "6");
    std::ofstream(dir / "medium/setup.lst", std::ios::binary | std::ios::trunc) << lst;
    // Into a folder chosen by hand, which the continuation keeps.
    inst = dir / "chosen/Tessora/";
    EXPECT_EQ(Install("English", {"/MANUAL"}, nullptr, {}, dir / "chosen/Tessora"),
              "Setup needs to restart your computer.");
    EXPECT_EQ(resultState, "result=3 steps=3");
    const std::string state = inst + "SetupCfg.bin";
    ASSERT_TRUE(fs::exists(state));
    EXPECT_NE(Slurp(dir / "trace.log").find("RESTART"), std::string::npos);
    const std::string autostart = Slurp(dir / "home/.config/autostart/olvaro-setup.desktop");
    EXPECT_NE(autostart.find("/REBOOT"), std::string::npos);
    // After the restart: the staged installer with the state file.
    const std::string hklm = Slurp(dir / "registry/HKLM.reg");
    const auto at = hklm.find("Olvaro Setup=sz:");
    ASSERT_NE(at, std::string::npos);
    std::string command = hklm.substr(at + 16, hklm.find('\n', at) - at - 16);
    while (!command.empty() && (command.back() == '\r' || command.back() == ' '))
        command.pop_back();
    const std::string program = command.substr(0, command.find(" /REBOOT "));
    ASSERT_TRUE(fs::exists(program)) << command;
    EXPECT_EQ(Install("English", {"/REBOOT", q(state)}, nullptr, program), "Tessora setup completed successfully.");
    EXPECT_EQ(resultState, "result=1 steps=4");
    EXPECT_FALSE(fs::exists(state));
    EXPECT_FALSE(fs::exists(dir / "home/.config/autostart/olvaro-setup.desktop"));
    EXPECT_EQ(Slurp(dir / "registry/HKLM.reg").find("Olvaro Setup="), std::string::npos);
    EXPECT_NE(Slurp(inst + "TESSORA.INI").find("LanguageSetup=0409"), std::string::npos);
    EXPECT_NE(Slurp(inst + "Setup.log").find("REGKEY\tSoftware\\Olvaro\\Tessora"), std::string::npos);
    EXPECT_NE(Slurp(dir / "registry/HKLM.reg").find("Path=sz:" + inst), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "home/.local/share/olvaro/Tessora"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(SetupEndToEnd, ManualModeBrowsesForTheInstallationFolder)
{
    // Both the folder the browser starts in and the one chosen exist.
    fs::create_directories(dir / "home/.local/share/olvaro/Tessora");
    fs::create_directories(dir / "custom/place");
    tooltest::ToolRun run(dir, env);
    ASSERT_TRUE(run.Start(dir / "medium/setup", {"-manual"}));
    EXPECT_EQ(run.Ask("language English"), "OK");
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CBackupDlg"));
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CSetupDlg"));
    EXPECT_EQ(run.Ask("read folder"), q(dir / "home/.local/share/olvaro/Tessora/"));
    EXPECT_EQ(run.Ask("click folderChange"), "OK");
    QElapsedTimer t;
    t.start();
    QString answer;
    while ((answer = run.Ask(q("browse " + (dir / "custom/place")))) != "OK" && t.elapsed() < plat::test::Scaled(20000))
        QThread::msleep(100);
    EXPECT_EQ(answer, "OK");
    EXPECT_TRUE(WaitFor(run, "read folder", q(dir / "custom/place/"), 20000)) << run.Ask("read folder").toStdString();
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CCompleteDlg", 240000));
    EXPECT_EQ(run.Ask("result"), "result=1 steps=4");
    EXPECT_TRUE(fs::exists(dir / "custom/place/Setup.log"));
}

TEST_F(SetupEndToEnd, CancelConfirmedShowsTheFailure)
{
    env.insert("TESSORA_AUTO_ANSWER", "6"); // Yes: leave the installation
    env.insert("LANG", "fr_FR.UTF-8");      // the user's language is preselected
    tooltest::ToolRun run(dir, env);
    ASSERT_TRUE(run.Start(dir / "medium/setup"));
    EXPECT_TRUE(run.Ask("read intro").startsWith("Le programme va installer Tessora sur votre ordinateur."));
    EXPECT_EQ(run.Ask("next"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CBackupDlg"));
    EXPECT_EQ(run.Ask("cancel"), "OK");
    ASSERT_TRUE(WaitFor(run, "page", "CCompleteDlg"));
    EXPECT_EQ(run.Ask("read result"), "Échec de l'installation de Tessora.");
    EXPECT_EQ(run.Ask("cancel"), "ERR disabled");
    EXPECT_NE(Slurp(dir / "trace.log").find("MESSAGE L'installation n'est pas encore termin"), std::string::npos);
    EXPECT_FALSE(fs::exists(inst));
    EXPECT_EQ(run.Ask("finish"), "OK");
    ASSERT_TRUE(run.Process().waitForFinished(30000));
    EXPECT_NE(run.Process().exitCode(), 0);
}

TEST_F(SetupEndToEnd, RunAsRootItRefusesAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root";
    // As after "su -": no display to open a window on.
    env.remove("TESSORA_SETUP_NOT_ROOT");
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(v);
    struct {
        QString program;
        QStringList args;
    } starts[] = {{q(dir / "medium/setup"), {}}, {"sh", {q(dir / "medium/install.sh")}}};
    for (const auto& start : starts) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(start.program, start.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string said = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(p.exitCode(), 1) << said;
        EXPECT_NE(said.find("Setup installs Tessora for the user who runs it"), std::string::npos) << said;
        EXPECT_EQ(said.find("display"), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(inst));
    EXPECT_FALSE(fs::exists(dir / "home/.local/share/applications/Olvaro"));
}

TEST(SetupShipped, TheShippedInstallerHasNoTestControlAndStandsAlone)
{
    const std::string program = tooltest::BinDir() + "setup";
    if (!fs::exists(program))
        GTEST_SKIP() << "no setup";
    const std::string bytes = Slurp(program);
    EXPECT_EQ(bytes.find("TESSORA_TEST_SOCKET"), std::string::npos);
    // Nor the switch that makes a run as root act as a user.
    EXPECT_EQ(bytes.find("TESSORA_SETUP_NOT_ROOT"), std::string::npos);
    // Copied alone into the staging folder it must still start: none of our
    // libraries is needed beside it.
    QProcess ldd;
    ldd.start("ldd", {QString::fromStdString(program)});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString needed = ldd.readAllStandardOutput();
    for (const char* ours : {"libtessora", "libovChroma", "libInstrLink"})
        EXPECT_FALSE(needed.contains(ours)) << ours;
}
