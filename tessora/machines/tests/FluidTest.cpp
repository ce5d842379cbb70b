// The FLUID driver against libfluid32sim.so, loaded by absolute path at
// every operation: the dispense road, amounts and the log in thousandths of
// a cc, the bucket check, errors from 3000, purge, turn, stirring on
// recirculation, reset, Debug, and the library's path.
#include "tessora/machines/tests/MakerTestEnv.h"

#include "tessora/machines/DispFluid.h"
#include "tessora/machines/MachineFactory.h"

#include "platform/registry.h"
#include "platform/testing/TempRegistry.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture with an opened FLUID machine of four canisters. The test scripts the simulated library
// through its own handle, lets the driver work, then compares the calls the library recorded with
// the levels in the machine file and the dispense log.
class Fluid : public MachineEnv {
protected:
    void SetUp() override
    {
        // The base has to go first, since dir and app, used from here on, come from it.
        MachineEnv::SetUp();
        ASSERT_TRUE(sim.Open(FLUID32SIM)) << sim.Error();
        dir.Write("TESSORA.INI", std::string("[FLUID]\nLibrary=") + FLUID32SIM + "\nFluidExe=/opt/fluid/FLUID.EXE\n");
        ::mkdir((dir / "DATABASE").c_str(), 0700);
        ::mkdir((dir / "DATABASE/En").c_str(), 0700);
        // One line per error: code, tab, text. Only 3005 has a text, so that other codes show the
        // message without one.
        dir.Write("DATABASE/En/FLUID.DAT", "3005\tCanister empty\r\n");
        // Folder and language both end in a slash because they are joined as they stand to reach
        // DATABASE/En/FLUID.DAT.
        app.m_strDatabaseDir = dir / "DATABASE/";
        app.m_strLanguage = "En/";
        // The last field of a canister entry is its level, the one number that dispensing changes.
        Machines("[Machine 0]\r\nCod=FLUID\r\nCanisters=4\r\n"
                 "1=K1;2000;200;1500\r\n2=K2;2000;200;1500\r\n3=K3;2000;200;1500\r\n4=K4;2000;200;1500\r\n");
        m.reset(static_cast<CDispFluid*>(CreateMachine("FLUID")));
        m->m_nMachine = 0;
        m->m_nCanisters = 4;
        // With unit 1 and fraction 10 a formula quantity counts tenths, so 125 lowers a level of
        // 1500 by 12.5 to 1487.5.
        m->m_dUnit = 1;
        m->m_dFraction = 10;
        ASSERT_EQ(m->Open(), 0);
    }
    // Sets what the named library function answers from now on. The name "reset" stands for no
    // function but puts the answers back, which is why cases that follow a failure begin with it.
    void Result(const char* entry, int r) { sim.EntryAs<int (*)(const char*, int)>("FluidSim_Result")(entry, r); }
    // The next n checks find no can. The count is used up by the checks, so it must be set again
    // before each operation that should meet the question.
    void BucketMissing(int n) { sim.EntryAs<int (*)(int)>("FluidSim_BucketMissing")(n); }
    std::vector<std::string> Received() { return SimReceived(sim, "FluidSim_Received"); }

    // The test's own handle on the library. It stays open for the whole test, while the driver
    // loads the same path at every operation.
    plat::MakerLibrary sim;
    std::unique_ptr<CDispFluid> m;
};

// Each recorded call ends with the program path that the driver passes along, in quotes.
const std::string kExe = "\"/opt/fluid/FLUID.EXE\"";

} // namespace

TEST_F(Fluid, DispenseRoadAmountsAndLogInThousandthsOfACc)
{
    EXPECT_EQ(m->FluidExe, "/opt/fluid/FLUID.EXE");
    BucketMissing(1);
    MakerOperator op;
    COLORREC rec = MakerFormula({{"K2", 125}, {"K4", 30}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_TRUE(op.Saw("Insert the can")); // once: the second check finds it
    ASSERT_FALSE(op.asked.empty());
    EXPECT_EQ(op.asked.front().rfind("Dispense the formula", 0), 0u);
    EXPECT_EQ(op.captions.front(), "Tessora"); // the program's name, not a text
    // After the count of canisters come pairs of canister number and amount. The library gets the
    // formula quantity times ten, 125 as 1250 and 30 as 300. CheckBucket stands twice because the
    // first found no can.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Initialize 1 " + kExe, "CheckBucket " + kExe,
                                                    "CheckBucket " + kExe, "Dispense 2 2:1250 4:300 " + kExe}));
    EXPECT_EQ(Entry(0, 2), "K2;2000;200;1487.5");
    EXPECT_EQ(Entry(0, 4), "K4;2000;200;1497");
    // 125 units of 0.1 cc are 12500 thousandths of a cc.
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K2", 12500}, {"K4", 3000}}));
    EXPECT_EQ(MakerLog(app, 2), (std::vector<std::pair<std::string, DWORD>>{{"1 L", 1}}));
    EXPECT_EQ(waits, (std::vector<int>{-1}));
}

TEST_F(Fluid, ErrorsFromThreeThousandAndRefusals)
{
    struct Case {
        const char* entry;
        int result;
        int expect;
        const char* shown;
    };
    // The limit is exact: 2999 still counts as success and shows nothing, 3005 fails with its text
    // from FLUID.DAT, and 3001 fails with the first line alone.
    const Case cases[] = {
        {"Dispense", 2999, 0, ""},
        {"Dispense", 3005, 1, "Error 3005 (Dispense)\nCanister empty"},
        {"Initialize", 3001, 1, "Error 3001 (Initialize)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.result));
        Result("reset", 0);
        Result(c.entry, c.result);
        MakerOperator op;
        // Read anew for each case, because the 2999 case really dispenses and leaves canister 1 at
        // 1499.
        std::string before = Entry(0, 1);
        COLORREC rec = MakerFormula({{"K1", 10}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), c.expect);
        if (*c.shown) {
            EXPECT_TRUE(op.Saw(c.shown));
        }
        if (c.expect) {
            EXPECT_EQ(Entry(0, 1), before);
        }
    }
    EXPECT_EQ(MakerLog(app, 1).size(), 1u); // only the dispense that went through

    // The can question cancelled: nothing dispensed.
    Result("reset", 0);
    // More misses than questions, so only the Cancel can end the wait for a can.
    BucketMissing(5);
    MakerOperator op;
    op.answers = {{"Insert the can", IDCANCEL}};
    COLORREC rec = MakerFormula({{"K1", 10}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    for (auto& r : Received())
        EXPECT_EQ(r.rfind("Dispense", 0), std::string::npos);
}

TEST_F(Fluid, PurgeFailureIsAFailureAndTheCallersQuantitiesStay)
{
    MakerOperator op;
    // Answers 3 and dispenses nothing: the list of calls checked further down holds only the two
    // purges that follow.
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    int q[] = {5};
    // A count of 0 means all canisters, each with the single quantity given: 5 becomes 50 for
    // canisters 1 to 4.
    EXPECT_EQ(m->Purge(0, nullptr, q, nullptr), 0);
    // Canister numbers count from 1 here, unlike those of TurnToCanister.
    int n2[] = {2, 4}, q2[] = {3, 4};
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 0);
    // The amounts go to the library times ten, so the scaling has to work on a copy and leave the
    // caller's array alone.
    EXPECT_EQ(q2[0], 3);
    EXPECT_EQ(q2[1], 4);
    std::vector<std::string> d;
    for (auto& r : Received())
        if (r.rfind("Dispense", 0) == 0)
            d.push_back(r);
    EXPECT_EQ(d, (std::vector<std::string>{"Dispense 4 1:50 2:50 3:50 4:50 " + kExe, "Dispense 2 2:30 4:40 " + kExe}));

    // The canister page lowers the levels after a purge that answers 0.
    Result("Dispense", 3005);
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 1);
    EXPECT_TRUE(op.Saw("Error 3005 (Dispense)"));

    // Ignore at the can question purges without a can; Abort stops.
    Result("reset", 0);
    BucketMissing(1);
    op.answers = {{"Insert the can", IDIGNORE}};
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 0);
    BucketMissing(1);
    op.answers = {{"Insert the can", IDABORT}};
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 1);
}

TEST_F(Fluid, TurnStirringOnRecirculationAndReset)
{
    MakerOperator op;
    EXPECT_TRUE(m->HasRecirculation());
    EXPECT_FALSE(m->HasAgitation());
    // The index counts from 0 and the library's number from 1, hence the 3 in the recorded call.
    EXPECT_EQ(m->TurnToCanister(2), 0);
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 0);
    EXPECT_EQ(m->Recirculation(nullptr, FALSE), 0);
    // There is no agitation on this machine and the call answers 3; stirring is reached through
    // Recirculation instead.
    EXPECT_EQ(m->Agitation(nullptr, TRUE), 3);
    EXPECT_EQ(m->Initialise(), 0);
    // Turning, stirring and reset go straight to their function, without the Initialize that a
    // dispense sends first.
    EXPECT_EQ(Received(), (std::vector<std::string>{"TurnToCanister 3 " + kExe, "Stirring 1 " + kExe,
                                                    "Stirring 0 " + kExe, "ResetMachine " + kExe}));
    // Their errors are shown and do not fail the operation.
    Result("Stirring", 3100);
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 0);
    EXPECT_TRUE(op.Saw("Error 3100 (Stirring)"));
}

TEST_F(Fluid, DebugCallsNoLibraryForDispenseAndTurn)
{
    // Written after Open has run in SetUp, so the switch has to be read when the operation starts.
    // Level and log are kept up as if paint had flowed.
    dir.Write("TESSORA.CFG", "[Options]\nDebug=1\n");
    MakerOperator op;
    COLORREC rec = MakerFormula({{"K1", 125}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(m->TurnToCanister(0), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1487.5");
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K1", 12500}}));
    EXPECT_EQ(m->Initialise(), 0); // reset still calls the library
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(Fluid, LibraryPathAndMissingEntries)
{
    char cwd[4096];
    // Remembered to show at the end that loading from the work folder leaves the current folder as
    // it was.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    struct Case {
        std::string ini;
        const char* shown;
    };
    // Three ways to fail before anything is dispensed: a path that is not absolute, a file that is
    // not there, and a library that loads but lacks the expected functions. The link to
    // fluid32.dll is made only after this loop, or the second case would find it.
    const Case cases[] = {
        {"[FLUID]\nLibrary=FLUID32.DLL\n", "Library must be an absolute path"},
        {"", "Can't load FLUID32.DLL"}, // no FLUID32.DLL in the work folder
        {std::string("[FLUID]\nLibrary=") + WDSP32SIM + "\n", "Missing functions in FLUID32.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        dir.Write("TESSORA.INI", c.ini);
        MakerOperator op;
        COLORREC rec = MakerFormula({{"K1", 10}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(op.Saw(c.shown));
        EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500");
    }
    // A drive path maps through the drive table to an absolute one.
    {
        // Q stands for the test folder while this block lasts, so Q:\LIBS\FLUID.SO leads to the
        // link LIBS/FLUID.SO made below.
        plat::test::TempRegistry registry;
        ASSERT_TRUE(
            plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora\\Drives", "Q", dir.Path()));
        ASSERT_EQ(::mkdir((dir / "LIBS").c_str(), 0700), 0);
        ASSERT_EQ(::symlink(FLUID32SIM, (dir / "LIBS/FLUID.SO").c_str()), 0);
        dir.Write("TESSORA.INI", "[FLUID]\nLibrary=Q:\\LIBS\\FLUID.SO\n");
        MakerOperator op;
        COLORREC rec = MakerFormula({{"K1", 10}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0) << testing::PrintToString(op.asked);
    }
    // The work folder's FLUID32.DLL (any case); the current folder stays.
    dir.Write("TESSORA.INI", "");
    // The link is in lower case while the driver's default name is in capitals, so this passes
    // only if the search ignores case.
    ASSERT_EQ(::symlink(FLUID32SIM, (dir / "fluid32.dll").c_str()), 0);
    MakerOperator op;
    COLORREC rec = MakerFormula({{"K1", 10}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, cwd);
}
