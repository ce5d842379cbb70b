// The ARCHIMEDE driver (TintWise and Archimede) against its stand-in
// (sim/archimede), a real process in a temporary folder: the program found
// by settings or registry, every command through the exchange folder,
// OUTPUT.DAT, cancel before and after the hand-over.
#include "tessora/machines/tests/ExchangeTestEnv.h"

#include "tessora/machines/ArchimedeFiles.h"
#include "tessora/machines/DispArchimede.h"
#include "tessora/machines/MachineFactory.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/busyfile.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/testing/TempRegistry.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every formula in these tests has a base quantity of 1000.
COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    return ExchangeFormula(1000, lines);
}

class Archimede : public ExchangeEnv<CDispArchimede> {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        // A fatal failure inside a helper only leaves that helper; the wrapper makes SetUp stop
        // too.
        ASSERT_NO_FATAL_FAILURE(LinkStandIn("arc", {"arc/APPDATA", "ext"}, "ARCHIMEDE", "ARC"));
        // The program's configuration names the exchange folder, and TESSORA.INI names the
        // program. Both, and the machine table, are written before CreateDriver makes the driver
        // that uses them.
        dir.Write("arc/APPDATA/NIT_CONFIG.INI", "[Settings]\nExtPath=" + dir / "ext" + "\n");
        dir.Write("TESSORA.INI", "[ARCHIMEDE]\nInstallPath=" + dir / "arc" + "\nEXEName=" + program + "\n");
        Sim("");
        Machines("[Machine 0]\r\nCod=ARCHIMEDE\r\nCanisters=5\r\n1=TW;2000;200;1500\r\n2=BK;2000;200;1500\r\n"
                 "3=YO;2000;200;1500\r\n4=RO;2000;200;1500\r\n5=XX;1;1;1\r\n");
        RecordCancelWait();
        CreateDriver("ARCHIMEDE", 5);
    }
    // The commands received after the first n. The bound keeps the start iterator inside the list
    // when it holds fewer than n.
    std::vector<std::string> Since(size_t n)
    {
        auto r = Received();
        return std::vector<std::string>(r.begin() + long(std::min(n, r.size())), r.end());
    }
};

} // namespace

TEST(ArchimedeFile, FormulaAndCommands)
{
    archimede::FormulaInput in;
    in.category = "Int;erior";
    in.description = "Wall\r\npaint";
    in.color = "RED 12";
    in.base = "B1";
    in.baseQuantity = 2500;
    in.rgb = 255;
    in.items = {{"TW", 10}, {"BK", 0.125}};
    archimede::FormulaFile f = archimede::WriteFormula(in);
    // Semicolons end the fields, so one inside a descriptive text becomes a blank. CR and LF each
    // become a blank too, which is why "Wall  paint" has two.
    EXPECT_EQ(f.bytes,
              "Int erior;\r\nWall  paint;\r\nRED 12;\r\nB1;\r\n2500;\r\n255;\r\n1;\r\nTW;10.0000;\r\nBK;0.1250;\r\n");
    archimede::FormulaInput back;
    std::string why;
    ASSERT_TRUE(archimede::ParseFormula(f.bytes, back, why)) << why;
    EXPECT_EQ(back.items.size(), 2u);
    // A colorant code with a semicolon is refused, not blanked, and reported unchanged.
    in.items = {{"T;W", 1}};
    EXPECT_EQ(archimede::WriteFormula(in).refused, "T;W");
    // A quantity too wide for its line is refused, never written cut short.
    in.items = {{"TW", 1}, {"BK", 4.4e73}};
    EXPECT_EQ(archimede::WriteFormula(in).refused, "BK");
    // The unwritable quantity is removed so that the colour code alone can cause the next refusal.
    in.items.clear();
    in.color = "A\nB";
    EXPECT_EQ(archimede::WriteFormula(in).refused, "A\nB");
    // No canisters listed means all of them; otherwise each number gets its own line.
    EXPECT_EQ(archimede::PurgeCommand({}), "PURGEALL\r\n");
    EXPECT_EQ(archimede::PurgeCommand({2, 5}), "PURGE\r\n2\r\n5\r\n");
}

TEST_F(Archimede, TheWholeRoadAgainstTheProgram)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    EXPECT_EQ(m->DriverName, "NIT - Archimede");
    EXPECT_EQ(m->Description, "[Stand-in 2.0]");

    // A used slot, one with quantity 0, one with a blank code but a quantity, and another used
    // slot after the gaps.
    COLORREC rec = Formula({{"TW", 100}, {"BK", 0}, {"", 5}, {"YO", 25}});
    CProductRec product;
    product.m_strCode = "INT";
    product.m_strCategory = "Interior";
    ASSERT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    // 100 in the record goes out as 10.0000. The slot without a quantity and the one without a
    // code are both left out.
    EXPECT_EQ(Received().back(), "FORMULA RED 12 1000 TW=10.0000 YO=2.5000");
    // The dispensed amounts come off the fill levels: 1500 less 10, and 1500 less 2.5 for YO.
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1490");
    EXPECT_EQ(Entry(0, 3), "YO;2000;200;1497.5");
    // The log counts in thousandths. BK is logged with 0 although it was not sent, after the
    // colorants that were; the blank code leaves no entry.
    EXPECT_EQ(Log(0), (std::vector<std::pair<std::string, DWORD>>{{"TW", 10000}, {"YO", 2500}, {"BK", 0}}));
    EXPECT_EQ(Log(3), (std::vector<std::pair<std::string, DWORD>>{{"INT;B1", 1000}}));

    // The program's table replaces ours; keys beyond its count read "0".
    size_t n = Received().size();
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    EXPECT_EQ(Since(n), std::vector<std::string>{"INPUT SETTINGS"});
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1490.000;");
    EXPECT_EQ(Entry(0, 5), "0");

    n = Received().size();
    const int some[] = {1, 3};
    EXPECT_EQ(m->Purge(2, some, nullptr, nullptr), 0);
    // A count equal to all five canisters turns into PURGEALL, although `some` holds just two
    // numbers.
    EXPECT_EQ(m->Purge(5, some, nullptr, nullptr), 0);
    EXPECT_EQ(m->ShowServiceWindow(), 0);
    EXPECT_EQ(m->Calibrate(), 0);
    // Each purge is followed by a fresh read of the table. MANUAL is not: CANISTERS comes straight
    // after it.
    EXPECT_EQ(Since(n),
              (std::vector<std::string>{"INPUT PURGE 1 3", "INPUT SETTINGS", "INPUT PURGEALL", "INPUT SETTINGS",
                                        "INPUT MANUAL", "INPUT CANISTERS", "INPUT SETTINGS"}));
    // Counts below 0 or above the five canisters are rejected with 3.
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m->Purge(6, nullptr, nullptr, nullptr), 3);

    // Close asks the program to quit, without waiting.
    long pid = m->StartedPid();
    m->Close(nullptr);
    for (int i = 0; i < 200 && plat::IsPidRunning(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(plat::IsPidRunning(pid));
    EXPECT_EQ(Received().back(), "INPUT QUIT");
}

TEST_F(Archimede, RefusalsFailuresAndCancel)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    COLORREC rec = Formula({{"TW", 100}});

    Sim("Result=5\n");
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Saw(prompts, "The machine refused the formula (5): Stand-in refused the formula"));

    // A table reply without Number keeps our table.
    Sim("NoNumber=1\n");
    EXPECT_EQ(m->ReadMachineInfo(), 1);
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1500");

    // Busy: cancelled before the hand-over, nothing handed over.
    Sim("");
    {
        // Holds the file busy until the block ends, so the driver has to wait with its command and
        // asks `cancel` meanwhile.
        plat::BusyFileHold hold(dir / "ext/PROCESS.DAT");
        int polls = 0;
        // Says stop at the sixth poll. The lambda refers to a local of this block, so `cancel`
        // must be replaced before the driver is used again, as happens below.
        cancel = [&](const std::vector<std::string>&) { return ++polls > 5; };
        size_t n = Received().size();
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_EQ(Received().size(), n);
        EXPECT_FALSE(Saw(prompts, "may still carry it out"));
    }
    // Taken but never answered: cancelled after it, said so.
    Sim("Hang=1\n");
    int polls = 0;
    // Polls count only once two texts have been shown, which puts the cancel after the hand-over
    // and not in the wait before it.
    cancel = [&](const std::vector<std::string>& shown) { return shown.size() >= 2 && ++polls > 10; };
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Saw(prompts, "may still carry it out"));
    EXPECT_NE(texts.back().find("Dispensing..."), std::string::npos);

    // Neither the refusal nor the two cancels may change a fill level or write a log entry.
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1500");
    EXPECT_TRUE(Log(0).empty());
    EXPECT_TRUE(Log(1).empty());
}

TEST_F(Archimede, AProgramThatCannotStartAsksNoVersion)
{
    plat::ScriptedPrompts prompts({IDOK});
    ::unlink((dir / ("arc/" + program)).c_str());
    EXPECT_EQ(m->Open(), 4);
    EXPECT_TRUE(Saw(prompts, "Cannot find or create " + dir / ("arc/" + program)));
    // A file that is there but cannot run: no version question that would
    // wait until cancelled.
    dir.Write("arc/" + program, "not a program");
    ::chmod((dir / ("arc/" + program)).c_str(), 0644);
    bool asked = false;
    // Records that it was called and also cancels, so a version question asked by mistake fails
    // the test instead of hanging it.
    cancel = [&](const std::vector<std::string>&) {
        asked = true;
        return true;
    };
    EXPECT_EQ(m->Open(), 4);
    EXPECT_FALSE(asked);
    COLORREC rec = Formula({{"TW", 100}});
    // Dispensing after the failed Open reports the same code 4.
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 4);
}

TEST_F(Archimede, TheProgramFoundInTheRegistry)
{
    plat::test::TempRegistry registry;
    using plat::reg::Root;
    ::mkdir((dir / "hero").c_str(), 0700);
    dir.Write("hero/HERO_MAIN.EXE", "");
    plat::reg::SetString(Root::LocalMachine, "SOFTWARE\\HERO_SW\\PATH", "TintWise", dir / "hero/HERO_MAIN.EXE");
    plat::reg::SetExpandString(Root::LocalMachine, "SOFTWARE\\HERO_SW\\PATH", "PData", dir / "data");
    // SetUp configured an install folder; without that entry the registry values decide.
    dir.Write("TESSORA.INI", "[ARCHIMEDE]\n");
    CDispArchimede tintwise;
    tintwise.ResolveSettings();
    EXPECT_TRUE(tintwise.m_bTintWise);
    // The registry holds the full program path, which is split into folder and file name. The
    // configuration path is built from the separate PData value.
    EXPECT_EQ(tintwise.InstallPath, dir / "hero/");
    EXPECT_EQ(tintwise.ExeName, "HERO_MAIN.EXE");
    EXPECT_EQ(tintwise.ConfigFile, dir / "data/MAIN/APPDATA/NIT_CONFIG.INI");
    EXPECT_EQ(tintwise.DriverName, "Hero - TintWise");

    // A configured folder makes every default the Archimede one.
    dir.Write("TESSORA.INI", "[ARCHIMEDE]\nInstallPath=" + dir / "arc" + "\n");
    // Drops the cached INI contents so that the second driver sees the file just written. The
    // registry values are still there, so the results below show that the configured folder wins.
    plat::ProfileFlushCache();
    CDispArchimede archimede;
    archimede.ResolveSettings();
    EXPECT_FALSE(archimede.m_bTintWise);
    EXPECT_EQ(archimede.ExeName, "ARCHIMEDE.EXE");
    EXPECT_EQ(archimede.ConfigFile, dir / "arc/APPDATA/NIT_CONFIG.INI");
    EXPECT_EQ(archimede.DriverName, "NIT - Archimede");
}
