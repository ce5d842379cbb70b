// Every driver reads its folders and programs through the one drive-path
// rule: with drive C set up in the drive table, each kind's default
// settings ("C:\\...") land under that folder.
#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/DispArchimede.h"
#include "tessora/machines/DispEdel.h"
#include "tessora/machines/DispGecSlave.h"
#include "tessora/machines/DispLenteq.h"
#include "tessora/machines/DispTecmec.h"
#include "tessora/machines/DispWinTint.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/tests/MachineTestEnv.h"

#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/testing/TempRegistry.h"

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test begins with empty INI files, so a driver sees its own defaults until the test writes
// settings. Only the C folder itself exists at first; a test that needs driver folders below it
// makes them with MakeFolders.
class DrivePaths : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ASSERT_EQ(::mkdir((dir / "c").c_str(), 0700), 0);
        // The trailing slash lets tests append relative paths such as "LENTEQ/HLD/" directly. The
        // drive table entry below names the same folder without it.
        root = dir / "c/";
        ASSERT_TRUE(
            plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora\\Drives", "C", dir / "c"));
        dir.Write("TESSORA.INI", "");
        dir.Write("WINTINT.INI", "");
        app.m_strWintintFile = dir / "WINTINT.INI";
        // The INI files were just written directly to disk, so cached settings are dropped before
        // a driver reads any.
        plat::ProfileFlushCache();
    }
    // Makes one folder per slash: "LENTEQ/HLD/FLINK/" gives LENTEQ, then LENTEQ/HLD, then
    // LENTEQ/HLD/FLINK. Text after the last slash is ignored, so the path must end with one.
    // Results of mkdir are not checked, which lets a folder that already exists pass.
    void MakeFolders(const std::string& path)
    {
        std::string at = root;
        for (size_t from = 0, slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
            at = root + path.substr(0, slash);
            ::mkdir(at.c_str(), 0700);
        }
    }
    // As a member it is constructed before SetUp stores the drive mapping, and it lasts until the
    // fixture is destroyed.
    plat::test::TempRegistry registry;
    std::string root;
};

TEST_F(DrivePaths, EachKindsDefaultsLandOnTheMappedDrive)
{
    struct Case {
        const char* kind;
        std::string ini; // TESSORA.INI; empty: the kind's defaults
        // Held as a function so that the driver is built inside the loop, after this case's
        // TESSORA.INI has been written.
        std::function<std::string()> path;
        std::string expect; // below the drive's folder
    };
    const Case cases[] = {
        {"LENTEQ", "", [] { return CDispLenteq().m_strPath; }, "LENTEQ/HLD/"},
        {"GECSLAVE", "", [] { return CDispGecSlave::Folder(); }, "GECSLAVE/"},
        {"WINTINT", "", [] { return CDispWinTint::TanksPath(); }, "LOCAL/TANKS.DBF"},
        // EDEL has no default folder; a drive path set up by hand maps alike.
        {"EDEL", "[EDEL]\nPath=c:\\Edel\\Files\\\n", [] { return CDispEdel::Folder(); }, "Edel/Files/"},
        {"TECMEC", "",
         [] {
             CDispTecmec t;
             // Path is read only after this call, while the LENTEQ case reads its folder straight
             // after construction.
             t.ResolveSettings();
             return t.Path;
         },
         "Tecmec/ColorTecmecDriver/"},
        {"ARCHIMEDE", "",
         [] {
             std::unique_ptr<CMachine> m(CreateMachine("ARCHIMEDE"));
             // The factory returns the base type. Should it give another driver or null, the text
             // returned below fails the comparison instead of a null pointer being used.
             auto* a = dynamic_cast<CDispArchimede*>(m.get());
             if (!a)
                 return std::string("no driver");
             a->ResolveSettings();
             return a->InstallPath;
         },
         "PROGRAMMI/ARCHIMEDE/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dir.Write("TESSORA.INI", c.ini);
        plat::ProfileFlushCache();
        EXPECT_EQ(c.path(), root + c.expect);
    }
}

// LENTEQ with its default folder and module finds its program there.
TEST_F(DrivePaths, LenteqStartsTheProgramInItsDefaultFolder)
{
    MakeFolders("LENTEQ/HLD/FLINK/");
    // The link carries the program's name but leads to the simulator, so Open starts a real
    // process.
    ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/HLD", (root + "LENTEQ/HLD/HLD.EXE").c_str()), 0);
    Machines("[Machine 0]\r\nCod=LENTEQ\r\nCanisters=1\r\n1=K1;2000;200;1500\r\n");
    plat::ScriptedPrompts prompts;
    std::unique_ptr<CDispLenteq> m(static_cast<CDispLenteq*>(CreateMachine("LENTEQ")));
    m->m_nMachine = 0;
    const int opened = m->Open();
    // The process is ended before the checks, so it does not outlive the test even when one fails.
    // The guard matters because kill with zero or a negative pid signals a whole group of
    // processes.
    const long pid = m->StartedPid();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_EQ(opened, 0);
    EXPECT_GT(pid, 0);
    // A start that works asks nothing, so each prompt counts as a failure and its text is
    // reported.
    for (const auto& a : prompts.Asked())
        ADD_FAILURE() << "asked: " << a.text;
}

// GECSLAVE with its default folder writes FORMULA.GEC there.
TEST_F(DrivePaths, GecSlaveWritesItsFormulaInItsDefaultFolder)
{
    MakeFolders("GECSLAVE/");
    ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/GECSLAVE", (root + "GECSLAVE/GECSLAVE").c_str()), 0);
    Machines("[Machine 0]\r\nCod=GECSLAVE\r\nCanisters=1\r\n1=BLU01;2000;200;1500\r\n");
    // The same code, BLU01, appears in the canister entry, this colorant record and the formula
    // line, which ties the three together.
    auto c = std::make_unique<CColorantRec>();
    c->m_strCode = "BLU01";
    c->m_dDensity = 1.5;
    app.m_Colorants.push_back(std::move(c));
    std::unique_ptr<CMachine> m(CreateMachine("GECSLAVE"));
    m->m_nMachine = 0;
    m->m_nCanisters = 1;
    COLORREC r{};
    SetRecText(r.Code, "A12");
    SetRecText(r.Base, "W");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    SetRecText(r.Dye[0], "BLU01");
    r.Quantity[0] = 125;
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m->Dispense(&r, nullptr, nullptr), 0);
    // Only the existence of the file is checked here, not its contents.
    struct stat st {};
    EXPECT_EQ(::stat((root + "GECSLAVE/FORMULA.GEC").c_str(), &st), 0);
}

// A folder or file on a drive the table does not map is told, with the path
// and the drives in use (C always among them), before anything is written
// or started; a folder that cannot be used is named in the message.
TEST_F(DrivePaths, AnUnknownDriveIsToldWithTheMappedOnes)
{
    Machines("[Machine 0]\r\nCod=GECSLAVE\r\nCanisters=1\r\n1=BLU01;2000;200;1500\r\n");
    auto c = std::make_unique<CColorantRec>();
    c->m_strCode = "BLU01";
    c->m_dDensity = 1.5;
    app.m_Colorants.push_back(std::move(c));
    // One formula serves every kind that is tested through Dispense; the other kinds fail on Open,
    // or on the log path.
    const auto dispense = [](CMachine& m) {
        COLORREC r{};
        SetRecText(r.Code, "A12");
        SetRecText(r.Base, "W");
        SetRecText(r.BaseUnit, "L");
        r.BaseQuantity = 1000;
        SetRecText(r.Dye[0], "BLU01");
        r.Quantity[0] = 125;
        return m.Dispense(&r, nullptr, nullptr);
    };
    const auto open = [](CMachine& m) { return m.Open(); };
    struct Case {
        const char* kind;
        std::string ini, wintint, cfg; // TESSORA.INI, WINTINT.INI, TESSORA.CFG
        std::function<int(CMachine&)> run;
        // Its form also selects the check: a piece containing ":\" expects the unknown-drive
        // message, anything else is searched for as it stands.
        std::string shown; // a piece of the message
        bool fails = true; // EDEL's opening goes on after a failed shelf move
    } cases[] = {
        {"GECSLAVE", "[GECSLAVE]\nPath=Q:\\GECSLAVE\\\n", "", "", dispense, "Q:\\GECSLAVE\\"},
        {"GECSLAVE", "", "", "", dispense, "Can't create FORMULA.GEC in " + root + "GECSLAVE/"},
        {"WINTINT", "", "[Directories]\nWinTint=q:\\WUSER\\\n", "", dispense, "q:\\WUSER\\"},
        {"WINTINT", "", "", "", dispense, "WinTint not found in " + root + "WUSER/WINTINT/"},
        {"LENTEQ", "[LENTEQ]\nPath=Q:\\LENTEQ\\HLD\\\n", "", "", open, "Q:\\LENTEQ\\HLD\\"},
        {"EDEL", "[EDEL]\nPath=q:\\Edel\\\n", "", "", open, "q:\\Edel\\", false},
        {"TECMEC", "[TECMEC]\nPath=Q:\\Tecmec\\\nModule=ColorTecmecDriver.exe\n", "", "", open, "Q:\\Tecmec\\"},
        {"ARCHIMEDE", "[ARCHIMEDE]\nInstallPath=Q:\\ARCHIMEDE\\\n", "", "", open, "Q:\\ARCHIMEDE\\"},
        {"GECSLAVE", "", "", "[Options]\nLog=Q:\\LOGS\\DISPENSE.LOG\n",
         [this](CMachine&) { return app.LogDispense(1, "BLU01", 1000, TRUE) ? 0 : 1; }, "Q:\\LOGS\\DISPENSE.LOG"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + ": " + k.shown);
        // All three files are rewritten each round, even when empty, so that no setting from the
        // previous case remains.
        dir.Write("TESSORA.INI", k.ini);
        dir.Write("WINTINT.INI", k.wintint);
        dir.Write("TESSORA.CFG", k.cfg);
        plat::ProfileFlushCache();
        std::unique_ptr<CMachine> m(CreateMachine(k.kind));
        ASSERT_TRUE(m);
        m->m_nMachine = 0;
        m->m_nCanisters = 1;
        plat::ScriptedPrompts prompts({IDOK, IDOK, IDOK});
        const int result = k.run(*m);
        // EDEL's return value is not checked at all; its case rests on the message alone.
        if (k.fails) {
            EXPECT_NE(result, 0);
        }
        std::string said;
        for (const auto& a : prompts.Asked())
            said += a.text + "\n";
        if (k.shown.find(":\\") != std::string::npos) {
            // Clearing bit 0x20 makes an ASCII letter upper case: q (0x71) becomes Q (0x51), and Q
            // stays as it is.
            const char letter = char(k.shown[0] & ~0x20);
            // The drive letter is expected in upper case but the path as it was configured, as in
            // Drive Q: of "q:\WUSER\. The closing quote is left out, so the message may continue
            // the path with more folders or a file name.
            EXPECT_NE(said.find(std::string("Drive ") + letter + ": of \"" + k.shown), std::string::npos) << said;
            EXPECT_NE(said.find("mapped drives: C"), std::string::npos) << said;
        } else {
            // These cases use the mapped drive C, but this test makes no folders below it, so the
            // message must name the translated path.
            EXPECT_NE(said.find(k.shown), std::string::npos) << said;
        }
    }
}

} // namespace
