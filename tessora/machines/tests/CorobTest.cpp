// The COROB driver against libwdsp32sim.so, loaded for real by absolute
// path: the open sequence, the dispense road with its checks and errors,
// purge, shelf moves, two dispensers on one library, closing.
#include "tessora/machines/tests/MakerTestEnv.h"

#include "tessora/machines/DispCorob.h"
#include "tessora/machines/MachineFactory.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests drive a real CDispCorob and hold their own handle on the same library file, so what
// they set through WdspSim_Set and WdspSim_Error acts on the simulator the driver talks to, and
// WdspSim_Received lists the commands that arrived. SetUp only configures two machines and makes
// machine 0. Nothing is opened before EnsureOpen, so a test can plant capabilities or errors
// first.
class Corob : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ASSERT_TRUE(sim.Open(WDSP32SIM)) << sim.Error();
        dir.Write("TESSORA.INI", std::string("[COROB]\nLibrary=") + WDSP32SIM + "\n");
        ::mkdir((dir / "DATABASE").c_str(), 0700);
        ::mkdir((dir / "DATABASE/En").c_str(), 0700);
        dir.Write("DATABASE/En/COROB.DAT", "12\tNozzle blocked\r\n15\tNo answer from the dispenser\r\n");
        app.m_strDatabaseDir = dir / "DATABASE/";
        app.m_strLanguage = "En/";
        // The last two fields of an entry are the reserve and the level. K1 holds 500 with a
        // reserve of 300: a dose of 500 would empty it, and one of 300 would leave 200, under the
        // reserve. Both machines have a K3 in canister 3, which shows whether their levels are
        // kept apart.
        Machines("[Machine 0]\r\nCod=COROB\r\nCanisters=8\r\nDispID=1\r\n"
                 "3=K3;2000;200;2000\r\n7=K7;2000;200;2000\r\n1=K1;1000;300;500\r\n"
                 "[Machine 1]\r\nCod=COROB\r\nCanisters=8\r\nDispID=2\r\n3=K3;2000;200;2000\r\n");
        m = Make(0);
    }
    void TearDown() override
    {
        m.reset();
        // The loaded library is shared by the COROB machines and outlives m. Left loaded, the next
        // test in this process would open without the init sequence.
        CDispCorob::Disconnect();
        MachineEnv::TearDown();
    }
    std::unique_ptr<CDispCorob> Make(int n)
    {
        // The cast is unchecked and relies on the factory giving a CDispCorob for this code. n
        // picks the [Machine n] section, and with it the DispID.
        std::unique_ptr<CDispCorob> c(static_cast<CDispCorob*>(CreateMachine("COROB")));
        c->m_nMachine = n;
        c->m_nCanisters = 8;
        return c;
    }
    void Set(const char* key, int id, int value)
    {
        sim.EntryAs<int (*)(const char*, int, int)>("WdspSim_Set")(key, id, value);
    }
    void Error(const char* cmd, int code) { sim.EntryAs<int (*)(const char*, int)>("WdspSim_Error")(cmd, code); }
    std::vector<std::string> Received() { return SimReceived(sim, "WdspSim_Received"); }
    void ClearReceived() { Set("reset", 0, 0); }
    void OpenIt()
    {
        // This operator takes the prompts of the open and ends with the call, so a test's own
        // operator sees only later ones. A failed ASSERT leaves this helper, not the test that
        // called it.
        MakerOperator op;
        ASSERT_TRUE(m->EnsureOpen());
        ClearReceived();
    }

    plat::MakerLibrary sim;
    std::unique_ptr<CDispCorob> m;
};

} // namespace

TEST_F(Corob, OpenSequenceAndTheWholeDispenseRoad)
{
    MakerOperator op;
    // 0x0B is binary 1011: bits 0, 1 and 3 give the m_nOption values 1, 1, 0, 1 below. It has to
    // be set before the open, when the driver asks for the capabilities with "/?".
    Set("caps", 1, 0x0B); // punch, shelf, ready check
    ASSERT_TRUE(m->EnsureOpen());
    EXPECT_TRUE(op.Saw("CInitCountdownDlg"));
    EXPECT_EQ(Received(), (std::vector<std::string>{"init 0 0", "1 /R", "1 /I", "1 /?"}));
    EXPECT_EQ((std::vector<int>{m->m_nOption[0], m->m_nOption[1], m->m_nOption[2], m->m_nOption[3]}),
              (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(armed.size(), 1u);

    Set("reset", 0, 0);
    Set("caps", 1, 0x0B);
    COLORREC rec = MakerFormula({{"K3", 1200}, {"", 99}, {"K7", 450}});
    op.asked.clear();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_TRUE(op.Saw("Dispense the formula for a can of 1 L?"));
    // The line without a name is left out, and the groups keep the formula's order. The levels
    // then fall by the same amounts, 2000 - 1200 = 800 and 2000 - 450 = 1550, while the log counts
    // in thousandths: 1200 becomes 1200000.
    EXPECT_EQ(Received(), (std::vector<std::string>{"1 /?", "1 /?", "1 /P", "1 /D(3:1200)(7:450)1"}));
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;800");
    EXPECT_EQ(Entry(0, 7), "K7;2000;200;1550");
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K3", 1200000}, {"K7", 450000}}));
    EXPECT_EQ(MakerLog(app, 1), (std::vector<std::pair<std::string, DWORD>>{{"RED 12", 1000}}));
    EXPECT_EQ(MakerLog(app, 2), (std::vector<std::pair<std::string, DWORD>>{{"1 L", 1}}));
    EXPECT_EQ(waits, (std::vector<int>{-1, -1, -1})); // two at the open, one for the dispense
}

// A formula with no usable line addresses no canister: "/D" with the factor
// only, not a group for every canister.
TEST_F(Corob, AFormulaWithoutLinesSendsNoGroup)
{
    OpenIt();
    MakerOperator op;
    // One line has no name and the other no amount, so both drop out. The dispense still counts as
    // done, and K3 keeps its 2000.
    COLORREC rec = MakerFormula({{"", 99}, {"K3", 0}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    const std::vector<std::string> got = Received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "1 /D1");
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;2000");
    // The confirmation is captioned with the program's name.
    ASSERT_FALSE(op.captions.empty());
    EXPECT_TRUE(op.Saw("Dispense the formula"));
    EXPECT_EQ(op.captions.front(), "Tessora");
}

// Each case breaks one step and must end in 1 with levels and log as before, even when "/D" was
// sent and the library refused it: the books may change only after a dispense that succeeded.
TEST_F(Corob, AFailureAtEachStepChangesNoLevelAndLogsNothing)
{
    OpenIt();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Maps a piece of a prompt's text to the button pressed. A confirmation not listed is
        // accepted: the library error case has no answers and still gets as far as "/D".
        std::map<std::string, int> answers;
        const char* shown; // a piece of what the operator saw, or ""
    };
    const Case cases[] = {
        {"confirmation refused", [] {}, {{"Dispense the formula", IDCANCEL}}, ""},
        {"no canister", [] {}, {}, "K9 - "},
        {"would run empty", [] {}, {}, "K1 - the canister"},
        {"reserve refused", [] {}, {{"reserve", IDNO}}, ""},
        {"no can, shelf dialog cancelled", [this] { Set("can", 1, 0); }, {}, "CInsertCanDlg"},
        {"no can, no shelf, abort",
         [this] {
             // The driver read its capabilities at the open, so changing them in the simulator
             // alone would not reach it. Clearing m_nOption[1] as well brings the plain question
             // instead of the shelf dialog.
             Set("can", 1, 0);
             Set("caps", 1, 0);
             m->m_nOption[1] = 0;
         },
         {{"Insert the can", IDABORT}},
         "Insert the can"},
        {"not ready, abort", [this] { Set("ready", 1, 0); }, {{"not ready", IDABORT}}, "not ready"},
        {"library error", [this] { Error("/D", 12); }, {}, "Error 12 (Dispense)\nNozzle blocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("reset", 0, 0);
        // The options live in the driver, out of reach of the simulator's reset. Without this, the
        // case that clears the shelf option would carry over into the next ones.
        m->m_nOption[1] = 1;
        m->m_nOption[3] = 1;
        c.arrange();
        MakerOperator op;
        op.answers = c.answers;
        std::string name = c.name;
        // The formula is picked by the case's name, so a renamed case falls through to K3 with
        // 100. K9 is in no canister of the setup.
        COLORREC rec = name == "no canister"       ? MakerFormula({{"K3", 10}, {"K9", 10}})
                       : name == "would run empty" ? MakerFormula({{"K1", 500}})
                       : name == "reserve refused" ? MakerFormula({{"K1", 300}})
                                                   : MakerFormula({{"K3", 100}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        if (*c.shown) {
            EXPECT_TRUE(op.Saw(c.shown));
        }
        if (name != "library error") {
            for (auto& r : Received())
                EXPECT_EQ(r.find("/D"), std::string::npos) << r;
        }
        EXPECT_EQ(Entry(0, 3), "K3;2000;200;2000");
        EXPECT_EQ(Entry(0, 1), "K1;1000;300;500");
        EXPECT_TRUE(MakerLog(app, 1).empty());
    }
    // "Ignore" at the can question goes on without a can.
    Set("reset", 0, 0);
    Set("can", 1, 0);
    m->m_nOption[1] = 0;
    m->m_nOption[3] = 0;
    MakerOperator op;
    op.answers = {{"Insert the can", IDIGNORE}};
    COLORREC rec = MakerFormula({{"K3", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;1900");
}

TEST_F(Corob, InfoRequestFailureClearsTheCapabilities)
{
    Error("/?", 1);
    MakerOperator op;
    // A failed "/?" does not fail the open; it only leaves the machine without optional features.
    // The planted answer is 1, yet the operator reads 15, the code that has its text in COROB.DAT.
    ASSERT_TRUE(m->EnsureOpen());
    EXPECT_TRUE(op.Saw("Error 15 (Info Request)\nNo answer from the dispenser"));
    EXPECT_EQ((std::vector<int>{m->m_nOption[0], m->m_nOption[1], m->m_nOption[2], m->m_nOption[3]}),
              (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Corob, EachMachineSpeaksToItsOwnDispenser)
{
    OpenIt();
    auto second = Make(1);
    {
        MakerOperator op;
        ASSERT_TRUE(second->EnsureOpen());
    }
    EXPECT_EQ(second->DispID, 2);
    EXPECT_TRUE(Received().empty()); // the library was loaded: no command at its open
    MakerOperator op;
    COLORREC rec = MakerFormula({{"K3", 100}});
    EXPECT_EQ(second->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(sim.EntryAs<long (*)(int, int)>("WdspSim_Dispensed")(2, 3), 100);
    EXPECT_EQ(sim.EntryAs<long (*)(int, int)>("WdspSim_Dispensed")(1, 3), 0);
    EXPECT_EQ(Received().back(), "2 /D(3:100)1");
    EXPECT_EQ(Entry(1, 3), "K3;2000;200;1900");
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;2000");

    // Closing one unloads the library for both: each asks to open again.
    m->Close(nullptr);
    EXPECT_EQ(Received().back(), "quit");
    EXPECT_FALSE(CDispCorob::LibraryLoaded());
    EXPECT_EQ(second->m_bOpen, 0);
}

TEST_F(Corob, PurgeShelfAgitationAndInitialise)
{
    OpenIt();
    MakerOperator op;
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    // A purge count of 0 means every canister, all with the first amount, so four canisters give
    // four groups of 5. A negative count, as above, is refused with 3.
    m->m_nCanisters = 4;
    int q[] = {5};
    EXPECT_EQ(m->Purge(0, nullptr, q, nullptr), 0);
    int n2[] = {7, 3}, q2[] = {20, 30};
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 0);
    const std::vector<std::string> purges = {"1 /D(1:5)(2:5)(3:5)(4:5)1", "1 /D(7:20)(3:30)1"};
    std::vector<std::string> d;
    for (auto& r : Received())
        if (r.find("/D") != std::string::npos)
            d.push_back(r);
    EXPECT_EQ(d, purges);
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;2000"); // the caller lowers the levels

    Set("reset", 0, 0);
    EXPECT_EQ(m->MoveShelf(1, 0), 0); // "/S0" answers 9
    // The fraction is cut off, not rounded: 12.7 goes out as "/S12".
    EXPECT_EQ(m->MoveShelf(2, 12.7), 0);
    EXPECT_EQ(m->MoveShelf(0, 0), 0);
    EXPECT_EQ(m->MoveShelf(3, 0), 0); // can on the shelf: "/?" only
    Set("can", 1, 0);
    EXPECT_EQ(m->MoveShelf(3, 0), 1); // "/S1" answers 0: no can
    EXPECT_TRUE(op.Saw("No can was found on the shelf."));
    // An unknown move gives 3 and sends nothing, so the list below ends with the "/S1" of the call
    // before.
    EXPECT_EQ(m->MoveShelf(7, 0), 3);
    EXPECT_EQ(Received(), (std::vector<std::string>{"1 /S0", "1 /S12", "1 /A", "1 /?", "1 /?", "1 /S1"}));

    Set("reset", 0, 0);
    EXPECT_EQ(m->Agitation(nullptr, TRUE), 0);
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 0);
    // Switching off sends "/R", the same command as Initialise.
    EXPECT_EQ(m->Agitation(nullptr, FALSE), 0);
    Error("/J", 12);
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 1);
    EXPECT_TRUE(op.Saw("Error 12 (Stirring)")) << testing::PrintToString(op.asked);
    op.answers = {{"CInitCountdownDlg", IDCANCEL}};
    EXPECT_EQ(m->Initialise(), 0);
    EXPECT_EQ(Received(), (std::vector<std::string>{"1 /M", "1 /J", "1 /R", "1 /J", "1 /R"}));
}

TEST_F(Corob, DebugDispensesNothingButKeepsTheBooks)
{
    OpenIt();
    // Written after the open, so the setting has to be looked up later than that for this dispense
    // to obey it.
    dir.Write("TESSORA.CFG", "[Options]\nDebug=1\n");
    Set("can", 1, 0); // would stop a real dispense
    MakerOperator op;
    COLORREC rec = MakerFormula({{"K3", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Entry(0, 3), "K3;2000;200;1900");
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K3", 100000}}));
}

TEST_F(Corob, LibraryOnlyFromAnAbsolutePathWithEveryEntry)
{
    struct Case {
        std::string library;
        const char* shown;
    };
    const Case cases[] = {
        {"libwdsp32sim.so", "Library must be an absolute path"},
        {"bin/WDSP32.DLL", "Library must be an absolute path"},
        {dir / "missing/WDSP32.DLL", "Can't find WDSP32.DLL"},
        {FLUID32SIM, "WDSP32.DLL not compatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        dir.Write("TESSORA.INI", "[COROB]\nLibrary=" + c.library + "\n");
        MakerOperator op;
        op.answers = {{"Open the machine", IDOK}};
        auto fresh = Make(0);
        // Asked again after each failed open, until the operator cancels.
        int asked = 0;
        op.answers.clear();
        // Stands in for op's own handler to answer the open question by count: OK, OK, then Cancel
        // at the third. It still fills op.asked, which Saw reads. It holds asked and op by
        // reference, so the old handler must be put back before they go out of scope.
        plat::PromptHandler keep = plat::SetPromptHandler([&](const plat::PromptRequest& r) {
            op.asked.push_back(r.text);
            if (r.text.find("Open the machine") != std::string::npos)
                return ++asked < 3 ? IDOK : IDCANCEL;
            return IDOK;
        });
        EXPECT_FALSE(fresh->EnsureOpen());
        plat::SetPromptHandler(keep);
        EXPECT_EQ(asked, 3);
        EXPECT_TRUE(op.Saw(c.shown));
        EXPECT_FALSE(CDispCorob::LibraryLoaded());
        EXPECT_EQ(fresh->Dispense(nullptr, nullptr, nullptr), machine::kNotOpen);
    }
    // Without the setting, the work folder's WDSP32.DLL (any case) is used.
    dir.Write("TESSORA.INI", "");
    ASSERT_EQ(::symlink(WDSP32SIM, (dir / "Wdsp32.dll").c_str()), 0);
    MakerOperator op;
    auto fresh = Make(0);
    EXPECT_TRUE(fresh->EnsureOpen());
    EXPECT_TRUE(CDispCorob::LibraryLoaded());
}
