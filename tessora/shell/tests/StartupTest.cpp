#include "tessora/shell/tests/ShellTestEnv.h"
#include "platform/testing/WaitFor.h"

#include "tessora/shell/ConfigChild.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/prompt.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

namespace {

// The configuration of a test installation, read as at start-up.
class Configuration : public ::testing::Test {
protected:
    void SetUp() override
    {
        inst.WriteFile("prog/TESSORA.INI", "[Directories]\r\nWork=" + inst.Dir() + "\r\n");
        setenv("TESSORA_PROGRAM_INI", (inst.Dir() + "prog/TESSORA.INI").c_str(), 1);
    }
    void TearDown() override { unsetenv("TESSORA_PROGRAM_INI"); }
    std::vector<std::string> Kinds()
    {
        std::vector<std::string> kinds;
        for (const auto& m : inst.App().m_Machines)
            kinds.push_back(m.kind);
        return kinds;
    }
    TestInstallation inst;
};

} // namespace

TEST_F(Configuration, MachinesUpToTheFirstEmptySection)
{
    inst.WriteFile("MACHINES.INI", "[Machine 0]\r\nCod=demo\r\nDescr=Shop one\r\nFlags=XY\r\nUnit=0,5\r\n"
                                   "Fraction=4\r\nWeight=7\r\nColGroup=2\r\nCanisters=16\r\nCutL=1\r\nCutH=2\r\n"
                                   "Special=3\r\n"
                                   "[Machine 1]\r\nCod=DEMOBALANCE\r\nCanisters=40\r\n"
                                   "[Machine 3]\r\nCod=FAST\r\n");
    plat::ScriptedPrompts prompts;
    ASSERT_TRUE(inst.Shell().LoadConfiguration());
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"DEMO", "DEMOBALANCE"}));
    const ConfiguredMachine& first = inst.App().m_Machines[0];
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(first.descr, "Shop one");
    EXPECT_EQ(first.flags, "XY");
    EXPECT_DOUBLE_EQ(first.unit, 0.5);
    EXPECT_DOUBLE_EQ(first.fraction, 4.0);
    EXPECT_EQ(first.weight, 1);
    EXPECT_EQ(first.colGroup, 2);
    EXPECT_EQ(first.canisters, 16);
    EXPECT_EQ(std::vector<int>({first.cutL, first.cutH, first.special}), std::vector<int>({1, 2, 3}));
    const ConfiguredMachine& second = inst.App().m_Machines[1];
    EXPECT_EQ(second.number, 1);
    EXPECT_EQ(second.canisters, 32); // 40 is cut to 32, with a beep
    EXPECT_DOUBLE_EQ(second.unit, 1.0);
    ASSERT_EQ(prompts.Asked().size(), 1u); // the beep for 40 canisters
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
    EXPECT_EQ(inst.App().m_nColorMatching, 2); // DARVEST
    EXPECT_EQ(inst.App().m_strBacksDir, inst.Dir() + "BACKS/");
}

TEST_F(Configuration, NoMachinesFileAndNoKitAsksOnce)
{
    inst.App().Settings().Set(settings::key::StartupTessAdminInst, std::string());
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_TRUE(inst.Shell().LoadConfiguration());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, inst.App().GetText(363));
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"NONE"}));
    // The NONE machine measures in the profile's units.
    EXPECT_DOUBLE_EQ(inst.App().m_Machines[0].unit, 31.2);
    EXPECT_DOUBLE_EQ(inst.App().m_Machines[0].fraction, 192.0);

    prompts.SetAnswers({IDCANCEL});
    EXPECT_FALSE(inst.Shell().LoadConfiguration());
}

TEST_F(Configuration, MachineUnitsOutOfRangeFallBackToTheDefault)
{
    // The profile reader takes these; no machine measures in them.
    inst.WriteFile("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nUnit=inf\r\nFraction=1e10\r\n"
                                   "[Machine 1]\r\nCod=DEMO\r\nUnit=nan\r\nFraction=0\r\n"
                                   "[Machine 2]\r\nCod=DEMO\r\nUnit=2.5\r\nFraction=384\r\n");
    plat::ScriptedPrompts prompts;
    ASSERT_TRUE(inst.Shell().LoadConfiguration());
    ASSERT_EQ(inst.App().m_Machines.Size(), 3);
    for (int n : {0, 1}) {
        EXPECT_DOUBLE_EQ(inst.App().m_Machines[n].unit, 1.0) << n;
        EXPECT_DOUBLE_EQ(inst.App().m_Machines[n].fraction, 1.0) << n;
    }
    EXPECT_DOUBLE_EQ(inst.App().m_Machines[2].unit, 2.5);
    EXPECT_DOUBLE_EQ(inst.App().m_Machines[2].fraction, 384.0);
}

TEST_F(Configuration, TheDelayedStartUpArmsTheMachineTimers)
{
    struct Case {
        const char* delay;
        bool armed;
    };
    for (Case c : {Case{"-1", false}, Case{"0", true}}) {
        inst.WriteFile("TESSORA.INI", std::string("[Options]\r\nDelayDispenserInit=") + c.delay + "\r\n");
        std::vector<std::string> calls;
        Hooks().openMachines = [&](CMainW*) { calls.push_back("open"); };
        Hooks().updateDatabases = [&](bool rebuild) {
            calls.push_back(rebuild ? "rebuild" : "update");
            return true;
        };
        CMainW main;
        main.CreatePanes();
        main.SendMessage(WM_USER_STARTUP);
        main.SendMessage(WM_USER_STARTUP); // once only
        EXPECT_EQ(main.HasTimer(2049), c.armed) << c.delay;
        if (c.armed) {
            main.SendMessage(WM_TIMER, 2049);
            EXPECT_FALSE(main.HasTimer(2049));
            EXPECT_TRUE(main.HasTimer(2040) && main.HasTimer(2042) && main.HasTimer(2047));
            EXPECT_EQ(calls, (std::vector<std::string>{"update", "open"}));
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{"update"}));
        }
    }
}

TEST_F(Configuration, GroupLinksWithoutColorantsOnlyBeep)
{
    Hooks().countColorantsOfGroup = [](int group) { return group == 3 ? 4 : 0; };
    CMainW main;
    main.CreatePanes();
    plat::ScriptedPrompts prompts;
    main.SendMessage(WM_COMMAND, 2652);
    EXPECT_EQ(main.GetPreselectedProduct(), -1);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
    main.SendMessage(WM_COMMAND, 2653);
    EXPECT_EQ(main.GetPreselectedProduct(), 3);
    EXPECT_EQ(main.GetGroupSuffix(), "3");

    // A link that names a group without colorants beeps and still runs its
    // command (here the colour wizard with its product page taken out, so
    // that it gives a second beep instead of a modal run).
    size_t before = prompts.Asked().size();
    const CPageClass* productPage = FindPageClass("CProdChild");
    if (productPage)
        UnregisterPageClass(productPage);
    EXPECT_TRUE(main.OnLink(&main, "OPT.FORMULE.PROD2"));
    if (productPage)
        RegisterPageClass(productPage);
    EXPECT_EQ(main.GetPreselectedProduct(), -1);
    ASSERT_EQ(prompts.Asked().size(), before + 2);
    EXPECT_EQ(prompts.Asked().back().kind, plat::PromptRequest::Beep);
    EXPECT_TRUE(main.OnLink(&main, "OPT.MANUALE.GROUP.PASTELS"));
    EXPECT_EQ(main.GetGroupSuffix(), "_PASTELS");
    EXPECT_FALSE(main.OnLink(&main, "OPT.NOTHING.PROD1"));
}

TEST_F(Configuration, ProgramsGetTheirTextAsOneArgumentWithoutAShell)
{
    const std::string out = inst.Dir() + "args.txt";
    inst.WriteFile("prog.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + "'\n");
    chmod((inst.Dir() + "prog.sh").c_str(), 0755);
    auto readArgs = [&] {
        std::string text;
        // Whole once it holds the count line and that many arguments.
        WaitFor([&] {
            std::ifstream f(out);
            text.assign(std::istreambuf_iterator<char>(f), {});
            return !text.empty() && text.back() == '\n' &&
                   std::count(text.begin(), text.end(), '\n') >= 1 + std::atoi(text.c_str());
        });
        std::remove(out.c_str());
        return text;
    };

    inst.App().Settings().Set(settings::key::ProgramsRun, inst.Dir() + "prog.sh --flag");
    CWebWnd page;
    EXPECT_TRUE(page.OnLink(&page, "RUN.A B;$(TOUCH X)"));
    EXPECT_EQ(readArgs(), "2\n--flag\nA B;$(TOUCH X)\n");
    // A text that would be read as an option starts nothing; the next
    // link's program still starts (it would run after a started one).
    EXPECT_TRUE(page.OnLink(&page, "RUN.--output=/etc/x"));
    EXPECT_TRUE(page.OnLink(&page, "RUN.-x"));
    EXPECT_TRUE(page.OnLink(&page, "RUN.after"));
    EXPECT_EQ(readArgs(), "2\n--flag\nafter\n");

    inst.App().Settings().Set(settings::key::ProgramsInfoProd, inst.Dir() + "prog.sh");
    Hooks().currentProductCode = [] { return std::string("P 1;`id`"); };
    CMainW main;
    main.CreatePanes();
    main.SendMessage(WM_COMMAND, 2021);
    EXPECT_EQ(readArgs(), "1\nP 1;`id`\n");
}

TEST_F(Configuration, UnreadableMachinesFileAndMissingTexts)
{
    // A machines file that is there but cannot be read is asked for like a
    // missing one; without a kit the start-up goes on.
    std::remove((inst.Dir() + "MACHINES.INI").c_str());
    ASSERT_EQ(mkdir((inst.Dir() + "MACHINES.INI").c_str(), 0755), 0);
    inst.App().Settings().Set(settings::key::StartupTessAdminInst, std::string());
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_TRUE(inst.Shell().LoadConfiguration());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, inst.App().GetText(363));

    // Without the text table the start-up ends, with a message that holds
    // every window of the program.
    std::remove((inst.Dir() + "DATABASE/En/TESSORA.DAT").c_str());
    EXPECT_FALSE(inst.Shell().LoadConfiguration());
    EXPECT_EQ(prompts.Asked().back().text, "Text not found");
    EXPECT_TRUE(prompts.Asked().back().style & MB_TASKMODAL);
}

TEST_F(Configuration, TheAdministrationKitIsWaitedForUntilItEnds)
{
    // The kit takes its time and writes the machines file before it ends.
    inst.WriteFile("kit.sh",
                   "#!/bin/sh\nsleep 1\nprintf '[Machine 0]\\r\\nCod=DEMO\\r\\n' > '" + inst.Dir() + "MACHINES.INI'\n");
    chmod((inst.Dir() + "kit.sh").c_str(), 0755);
    inst.App().Settings().Set(settings::key::StartupTessAdminInst, std::string("kit.sh"));
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_TRUE(inst.Shell().LoadConfiguration());
    EXPECT_EQ(prompts.Asked().size(), 1u); // asked once: the kit was waited for
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"DEMO"}));

    // Waiting stopped by the operator leaves the kit running, says so and
    // asks again.
    std::remove((inst.Dir() + "MACHINES.INI").c_str());
    inst.WriteFile("slowkit.sh", "#!/bin/sh\nsleep 20\n");
    chmod((inst.Dir() + "slowkit.sh").c_str(), 0755);
    inst.App().Settings().Set(settings::key::StartupTessAdminInst, std::string("slowkit.sh"));
    prompts.SetAnswers({IDOK, IDOK, IDCANCEL});
    QTimer stop; // clicks once the wait dialog shows, however long that takes
    QObject::connect(&stop, &QTimer::timeout, [&stop] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CCancelWaitDlg*>(w) && w->isVisible())
                if (auto* cancel = w->findChild<QPushButton*>()) {
                    stop.stop();
                    cancel->click();
                }
    });
    stop.start(20);
    EXPECT_FALSE(inst.Shell().LoadConfiguration());
    stop.stop();
    ASSERT_GE(prompts.Asked().size(), 4u);
    EXPECT_EQ(prompts.Asked()[2].text, "TESSADMIN aborted");
    EXPECT_EQ(prompts.Asked()[3].text, inst.App().GetText(363));

    // A kit that cannot be started ends the start-up.
    std::remove((inst.Dir() + "MACHINES.INI").c_str());
    inst.App().Settings().Set(settings::key::StartupTessAdminInst, std::string("nokit.sh"));
    prompts.SetAnswers({IDOK});
    EXPECT_FALSE(inst.Shell().LoadConfiguration());
    EXPECT_EQ(prompts.Asked().back().text, "TESSADMIN not found");
}

TEST_F(Configuration, TheGroupPageLoadsWithTheBackPageAndShowsAfterIt)
{
    // The group page is asked for together with the back page, not once the
    // back page has finished; the window still shows only after the back
    // page, and the start-up follows all three panes.
    struct Case {
        const char* defGroup;
        const char* page;
    };
    for (Case c : {Case{"0", "MAIN.HTM"}, Case{"-1", "GRCHOISE.HTM"}}) {
        std::ifstream in(inst.Dir() + "TESSORA.CFG", std::ios::binary);
        std::string cfg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::size_t at = cfg.find("DefGroup=");
        ASSERT_NE(at, std::string::npos);
        cfg.replace(at, cfg.find('\r', at) - at, std::string("DefGroup=") + c.defGroup);
        inst.WriteFile("TESSORA.CFG", cfg);
        Hooks().updateDatabases = [](bool) { return true; };
        CMainW main;
        ASSERT_TRUE(main.Create());
        EXPECT_TRUE(main.PageArea().IsLoading()) << c.page;
        EXPECT_FALSE(main.isVisible()) << c.page;
        ASSERT_TRUE(WaitFor([&] { return main.IsStarted(); })) << c.page;
        EXPECT_TRUE(main.isVisible()) << c.page;
        EXPECT_NE(main.PageArea().GetPageAddress().find(c.page), std::string::npos) << main.PageArea().GetPageAddress();
    }
}

namespace {

// The whole start-up of the test installation: its single instance in a
// folder of its own, a machines file, no welcome dialog. `whileLoading` runs
// once, as soon as the main window exists (its panes are loading then).
struct StartUp {
    explicit StartUp(TestInstallation& inst) : inst(inst)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime = old;
        // Inside the installation, which outlives the shell's hold on it.
        setenv("XDG_RUNTIME_DIR", (inst.Dir() + "run").c_str(), 1);
        inst.WriteFile("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\n");
        Hooks().welcome = [this] { welcomed = true; };
    }
    ~StartUp()
    {
        if (oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    BOOL Run(std::function<void(CMainW&)> whileLoading = {})
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (CMainW* main = inst.Shell().MainWindow()) {
                watch.stop();
                // The start-up's data update is not what these tests look at.
                Hooks().updateDatabases = [](bool) { return true; };
                if (whileLoading)
                    whileLoading(*main);
            }
        });
        watch.start(1);
        welcomed = false;
        return inst.Shell().InitInstance({});
    }
    TestInstallation& inst;
    std::string oldRuntime;
    bool welcomed = false;
};

const char* kNoEngine = "Tessora cannot show its pages: the web engine (Qt WebEngine) cannot run on this system.";

} // namespace

TEST_F(Configuration, TheStartUpChecksTheWebEngineOnThePanesAsTheyLoad)
{
    // A working engine: the check is the panes' own loading, and the
    // start-up goes on to the main page.
    StartUp start(inst);
    plat::ScriptedPrompts prompts;
    CTessoraShell::s_engineWaitMs = plat::test::Scaled(CTessoraShell::s_engineWaitMs);
    ASSERT_TRUE(start.Run());
    CTessoraShell::s_engineWaitMs = 20000;
    CMainW* main = inst.Shell().MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(start.welcomed);
    EXPECT_TRUE(prompts.Asked().empty());
    // The panes were waited for; the delayed start-up (the data update) is
    // not run inside the start-up but after it.
    for (CWebWnd* pane : {static_cast<CWebWnd*>(main), &main->PageArea(), &main->ToolbarPane(), &main->MenuPane()})
        EXPECT_TRUE(pane->HasLoadedAPage()) << pane->GetDlgCtrlID();
    EXPECT_FALSE(main->IsStarted());
    ASSERT_TRUE(WaitFor([&] { return main->IsStarted(); }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_NE(main->PageArea().GetPageAddress().find("MAIN.HTM"), std::string::npos);
    EXPECT_NE(main->GetPageAddress().find("BACK.HTM"), std::string::npos);
}

TEST_F(Configuration, AWebEngineThatStopsOrStaysSilentEndsTheStartUpWithItsMessage)
{
    // A renderer that crashes while any pane loads, or no pane loaded within
    // the bound: the operator is told, and the start-up ends without a window.
    struct Case {
        const char* what;
        std::function<QWebEngineView*(CMainW&)> crash; // null: nothing loads within the bound
    };
    const Case cases[] = {
        {"back page", [](CMainW& m) { return m.View(); }},
        {"page area", [](CMainW& m) { return m.PageArea().View(); }},
        {"toolbar", [](CMainW& m) { return m.ToolbarPane().View(); }},
        {"menu", [](CMainW& m) { return m.MenuPane().View(); }},
        {"silent engine", nullptr},
    };
    StartUp start(inst);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::ScriptedPrompts prompts;
        // Nothing can finish loading before the start-up's first events.
        CTessoraShell::s_engineWaitMs = c.crash ? plat::test::Scaled(20000) : 0;
        const BOOL ok = start.Run([&](CMainW& main) {
            if (c.crash)
                c.crash(main)->load(QUrl("chrome://crash"));
        });
        CTessoraShell::s_engineWaitMs = 20000;
        EXPECT_FALSE(ok);
        EXPECT_EQ(inst.Shell().MainWindow(), nullptr);
        EXPECT_FALSE(start.welcomed);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].text, kNoEngine);
        EXPECT_EQ(prompts.Asked()[0].caption, "Tessora");
        EXPECT_EQ(prompts.Asked()[0].style, UINT(MB_OK | MB_ICONSTOP));
    }
}

TEST_F(Configuration, MissingPagesKeepTheWindowAndTheStartUpWaitsForThem)
{
    std::remove((inst.Pages() + "TOOLBAR.HTM").c_str());
    plat::ScriptedPrompts prompts;
    {
        // A missing pane is not a message; the start-up waits for all three
        // loads, so it does not run.
        CMainW main;
        ASSERT_TRUE(main.Create());
        // The other two panes loaded and their notices, posted before the
        // marker, were handled: the moment to start has passed.
        ASSERT_TRUE(WaitFor([&] { return !main.MenuPane().IsLoading() && !main.PageArea().IsLoading(); }));
        bool handled = false;
        QMetaObject::invokeMethod(
            &main, [&handled] { handled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&] { return handled; }));
        EXPECT_TRUE(prompts.Asked().empty());
        EXPECT_FALSE(main.IsStarted());
    }
    {
        // HTML turned off: nothing could be shown, and the operator is told.
        CWebWnd::s_webEnabled = false;
        CMainW main;
        EXPECT_FALSE(main.Create());
        CWebWnd::s_webEnabled = true;
        EXPECT_NE(prompts.Asked().back().text.find("WebEnabled=0"), std::string::npos);
    }
    const std::size_t asked = prompts.Asked().size();
    std::remove((inst.Pages() + "BACK.HTM").c_str());
    CMainW main;
    EXPECT_TRUE(main.Create()); // the window stays, shown and empty
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(prompts.Asked().size(), asked);
}

TEST_F(Configuration, TheConfigurationPageOffersWhatTheMachinesCanDo)
{
    struct Case {
        const char* machines;
        int manualDispense;
        bool canisters;  // element 3101
        bool statistics; // element 3102
    };
    const Case cases[] = {
        {"[Machine 0]\r\nCod=DEMO\r\n", 0, true, true},
        {"[Machine 0]\r\nCod=DEMOBALANCE\r\n", 0, false, true},
        {"[Machine 0]\r\nCod=NONE\r\nFlags=y\r\n", 1, false, true}, // dispensed by hand
        {"[Machine 0]\r\nCod=NONE\r\nFlags=y\r\n", 0, false, false},
        {"[Machine 0]\r\nCod=NONE\r\nFlags=X\r\n", 1, false, false},
    };
    const settings::IntKey manual = settings::key::OptionsManualDispense;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machines + std::to_string(c.manualDispense));
        inst.WriteFile("MACHINES.INI", c.machines);
        inst.App().Settings().Set(manual, c.manualDispense);
        plat::ScriptedPrompts prompts;
        ASSERT_TRUE(inst.Shell().LoadConfiguration());
        CMainW main;
        main.CreatePanes();
        ASSERT_TRUE(main.OpenChild(new CConfigChild, FALSE));
        auto* page = main.GetCurrentPage();
        auto states = [&] {
            return std::make_pair(bool(page->IsElementEnabled(3101)), bool(page->IsElementEnabled(3102)));
        };
        WaitFor([&] { return !page->IsLoading() && states() == std::make_pair(c.canisters, c.statistics); });
        EXPECT_EQ(states(), std::make_pair(c.canisters, c.statistics));
    }
}

TEST(MainFrame, TheStyleCountsOnlyOnLargerScreens)
{
    const int kDefault = 13238272; // caption, system menu, minimise box
    const int kCaptionOnly = 0x00C00000;
    struct Case {
        int w, h, style;
        bool frameless, close, minimize;
        int exStyle = 512; // the client edge
        bool onTop = false;
    };
    const Case cases[] = {
        {800, 600, kDefault, true, false, false},
        {1024, 600, kDefault, true, false, false}, // wider but not higher
        {1024, 768, kDefault, false, true, true},
        {1024, 768, 0, true, false, false},
        {1024, 768, kCaptionOnly, false, false, false},
        {1024, 768, 0x00800000, true, false, false},         // a border is not a caption
        {1024, 768, kDefault, false, true, true, 0x8, true}, // WndExStyle: always on top
        {800, 600, kDefault, true, false, false, 0x8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.style));
        Qt::WindowFlags f = CMainW::FrameFlags(c.w, c.h, c.style, c.exStyle);
        EXPECT_EQ(bool(f & Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_EQ(bool(f & Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(bool(f & Qt::WindowMinimizeButtonHint), c.minimize);
    }
}
