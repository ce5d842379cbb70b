// Gravimetric dispensing against the coupled FAST and Mettler simulators on
// in-process lines: what the turntable doses lands on the pan, so the
// dispensing learns from real readings; the refusals before anything is
// sent, a pan that stays empty, and what reaches the dispense log.
#include "sim/gravimetric/GravimetricSim.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/GravDispense.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/tests/DispenseLogTotals.h"
#include "tessora/machines/tests/GravRig.h"
#include "tessora/machines/tests/MachineTestEnv.h"

#include "platform/prompt.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/WaitFor.h"

#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using plat::serial::VirtualLine;

namespace {

std::map<int, std::map<std::string, long>> Log(const std::string& path)
{
    return DispenseLogTotals(path);
}

class GravEnv : public MachineEnv, protected GravRig {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        // Units of 0.01 cc on the turntable; the record's quantities in
        // hundredths of a gram for the balance.
        Machines("[Machine 0]\nCod=FAST\nUnit=1\nFraction=100\nCanisters=4\nPort=COM7\nColGroup=1\n"
                 "1=W1;1000;100;800\n2=B2;1000;100;500\n3=R3;1000;100;150\n4=Y4;1000;100;20\n"
                 "[Machine 1]\nCod=METTLERFAST\nUnit=1\nFraction=100\nWeight=1\nPort=COM8\nColGroup=1\n");
        plat::ProfileFlushCache();
        RouteLines();
        AddColorants(app, {{"W1", 1.0}, {"B2", 1.25}, {"R3", 2.0}, {"Y4", 1.0}, {"ZERO", 0.0}}, "colorant ");
        // The simulated colorants weigh what their densities say: 0.01 cc
        // per unit.
        pair.SetGramsPerUnit(1, 0.01);
        pair.SetGramsPerUnit(2, 0.0125);
        pair.SetGramsPerUnit(3, 0.02);
        pair.SetGramsPerUnit(4, 0.01);
        pair.fast->SetPosition(1);

        ASSERT_NO_FATAL_FAILURE(OpenMachines());
        scale->LoadSettings(app.m_strMachinesFile.c_str(), "Machine 1");

        run.m_pBalance = scale.get();
        run.m_pMachine = fast.get();
        run.m_pColor = &rec;
        run.log = [this](const std::string& t) { logText += t; };
        run.onWeighed = [this](const std::string& code, double g) { weighed[code] = g; };
        SetRecText(rec.Code, "GREY 1");
        SetRecText(rec.Base, "P");
        SetRecText(rec.BaseUnit, "L");
        rec.BaseQuantity = 1000;
    }
    void TearDown() override
    {
        EndRig();
        MachineEnv::TearDown();
    }
    void Slot(int i, const char* code, DWORD hundredthsOfGram)
    {
        SetRecText(rec.Dye[i], code);
        rec.Quantity[i] = hundredthsOfGram;
    }
    std::vector<std::string> Doses() const
    {
        std::vector<std::string> d;
        for (const std::string& c : pair.fast->Commands())
            if (c.rfind("D=", 0) == 0)
                d.push_back(c);
        return d;
    }

    CGravDispense run;
    COLORREC rec;
    std::string logText;
    std::map<std::string, double> weighed;
};

} // namespace

TEST(GravDoses, ShareOfTheRemainder)
{
    const weigh::DoseSettings s;
    // 13 g: 90 % first; 3.2 g left lies between the steps: 80 %; 2.5 g or
    // less is dosed whole.
    EXPECT_NEAR(weigh::DoseGrams(13.0, s), 11.7, 1e-9);
    EXPECT_NEAR(weigh::DoseGrams(3.2, s), 2.56, 1e-9);
    EXPECT_NEAR(weigh::DoseGrams(2.5, s), 2.5, 1e-9);
    weigh::DoseSettings odd;
    odd.perc1 = -5;
    odd.perc3 = 140;
    EXPECT_EQ(weigh::DoseShare(10, odd), 0);
    EXPECT_EQ(weigh::DoseShare(1, odd), 100);
    // Units: 11.7 g at 1.25 g/cc in 0.01 cc steps.
    EXPECT_EQ(weigh::UnitsFor(11.7, 1.25, 1, 100), 936);
    EXPECT_NEAR(weigh::GramsOf(936, 1.25, 1, 100), 11.7, 1e-9);
    EXPECT_EQ(weigh::UnitsFor(0.004, 1.0, 1, 100), 0);
    EXPECT_EQ(weigh::UnitsFor(1.0, 0.0, 1, 100), 0);
}

TEST_F(GravEnv, EachColorantIsDosedUntilItsWeightIsOnThePan)
{
    plat::ScriptedPrompts prompts(std::vector<int>{});
    Slot(0, "B2", 1300); // 13 g
    Slot(2, "W1", 500);  // 5 g, after a blank slot
    // A fifth of every dose misses the can: the dispensing doses again.
    pair.SetShortfall(0.2);
    ASSERT_TRUE(run.Run()) << logText;
    EXPECT_NEAR(weighed["B2"], 13.0, 0.05);
    EXPECT_NEAR(weighed["W1"], 5.0, 0.05);
    const auto doses = Doses();
    ASSERT_GE(doses.size(), 4u);
    // The first dose of B2 is 90 % of 13 g at its listed density.
    EXPECT_EQ(doses.front(), "D=936") << logText;
    EXPECT_NE(logText.find("Result... Process completed!"), std::string::npos);
    // Asked: the confirmation with the can, then the end.
    ASSERT_EQ(prompts.Asked().size(), 2u);
    // The dispense is logged once, with what the machine dosed as kind 1.
    const auto log = Log(app.m_strWorkDir + "DISPENSE.LOG");
    EXPECT_EQ(log.at(2).at("GREY 1"), 1000);
    EXPECT_EQ(log.at(3).at("1 L"), 1);
    EXPECT_GT(log.at(1).at("B2"), 0);
}

TEST_F(GravEnv, NothingIsSentForAColorantWithoutDensityOrWithoutCanister)
{
    plat::ScriptedPrompts prompts(std::vector<int>{});
    Slot(0, "W1", 300);
    Slot(1, "ZERO", 300);
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(Doses().empty());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("ZERO"), std::string::npos);
    EXPECT_NE(logText.find("Result... Process aborted!"), std::string::npos);

    // A colorant no canister holds.
    logText.clear();
    auto c = std::make_unique<CColorantRec>();
    c->m_strCode = "XX";
    c->m_dDensity = 1;
    app.m_Colorants.push_back(std::move(c));
    Slot(1, "XX", 300);
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(Doses().empty());
    EXPECT_NE(logText.find("XX: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(app.m_strWorkDir + "DISPENSE.LOG"));
}

TEST_F(GravEnv, AColorantNotInTheListIsNamedAndAsked)
{
    Slot(0, "W1", 300);
    Slot(1, "NOPE", 300);
    {
        plat::ScriptedPrompts prompts({IDNO});
        EXPECT_FALSE(run.Run());
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_NE(prompts.Asked()[0].text.find("NOPE"), std::string::npos);
        EXPECT_TRUE(Doses().empty());
    }
    plat::ScriptedPrompts prompts({IDYES, IDOK});
    EXPECT_TRUE(run.Run()) << logText;
    EXPECT_NEAR(weighed["W1"], 3.0, 0.05);
    EXPECT_EQ(weighed.count("NOPE"), 0u);
}

TEST_F(GravEnv, APanThatStaysEmptyEndsTheColorantInsteadOfDosingForever)
{
    plat::ScriptedPrompts prompts(std::vector<int>{});
    Slot(0, "W1", 300);
    Slot(1, "Y4", 100);
    pair.SetShortfall(1.0); // nothing reaches the pan
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(Doses().size(), 1u);
    EXPECT_NE(logText.find("No weight on the balance"), std::string::npos);
    EXPECT_NE(logText.find("Result... Process aborted!"), std::string::npos);
    // Aborted: only what the machine dosed is logged, not the formula.
    const auto log = Log(app.m_strWorkDir + "DISPENSE.LOG");
    EXPECT_EQ(log.count(2), 0u);
    EXPECT_EQ(log.count(3), 0u);
}

TEST_F(GravEnv, TheStopButtonEndsAtTheNextCheck)
{
    plat::ScriptedPrompts prompts(std::vector<int>{});
    Slot(0, "B2", 1300);
    int doses = 0;
    run.pump = [&] {
        if (!Doses().empty() && ++doses == 1)
            run.m_bAbort = 1;
    };
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(Doses().size(), 1u);
    EXPECT_NE(logText.find("Brush.... Done"), std::string::npos);
}

TEST_F(GravEnv, TheSimulatorProgramServesBothOnPseudoTerminals)
{
    // sim_gravimetric maps COM5 and COM6 in a registry of this test's own.
    plat::test::TempDir reg;
    plat::test::ScopedEnv registry("TESSORA_REGISTRY_DIR", reg.Path());
    plat::serial::SetTransportFactory(previous);
    QProcess program;
    program.start(QString::fromLocal8Bit(std::getenv("TESSORA_BIN_DIR")) + "/sim_gravimetric",
                  {"--com", "5", "--balance-com", "6", "--quick"});
    ASSERT_TRUE(program.waitForStarted(plat::test::Scaled(20000)));
    QByteArray out;
    plat::test::WaitFor([&] {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
        return out.count('\n') >= 2;
    }, 20000);
    ASSERT_EQ(out.count('\n'), 2) << out.toStdString();
    Machines("[Machine 0]\nCod=FAST\nUnit=1\nFraction=100\nCanisters=4\nPort=COM5\n1=W1;1000;100;800\n"
             "[Machine 1]\nCod=METTLERFAST\nUnit=1\nFraction=100\nWeight=1\nPort=COM6\nBits=8\nParity=0\nStop=0\n");
    plat::ProfileFlushCache();
    Host().sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    fast->Port().LoadSettings(app.m_strMachinesFile.c_str(), "Machine 0");
    scale->LoadSettings(app.m_strMachinesFile.c_str(), "Machine 1");
    ASSERT_EQ(fast->Open(), 0);
    plat::ScriptedPrompts prompts(std::vector<int>{});
    Slot(0, "W1", 300); // 3 g, a unit weighing 0.01 g by default
    EXPECT_TRUE(run.Run()) << logText;
    EXPECT_NEAR(weighed["W1"], 3.0, 0.05);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(plat::test::Scaled(20000)));
}

// A turn to the colorant that ends with a machine error, or a dose that
// comes back short, stops the weighing: nothing more is dosed where the
// table stopped, and the formula is not logged as a can.
TEST_F(GravEnv, AFailedTurnOrAShortDoseStopsTheWeighing)
{
    struct Case {
        const char* what;
        sim::FastSim::Fault fault;
        size_t doses;
    } cases[] = {
        {"the dose comes back short", {.command = "D=", .leftDose = 5}, 1},
        {"the turn ends with an error", {.command = "T=", .error = 16}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logText.clear();
        const size_t before = Doses().size();
        plat::ScriptedPrompts prompts({IDOK, IDOK, IDOK});
        Slot(0, "W1", 300);
        Slot(1, "B2", 100);
        pair.fast->SetPosition(3);
        pair.fast->PlantFault(c.fault);
        EXPECT_FALSE(run.Run());
        EXPECT_EQ(Doses().size() - before, c.doses) << logText;
        EXPECT_NE(logText.find("Result... Process aborted!"), std::string::npos) << logText;
        const auto log = Log(app.m_strWorkDir + "DISPENSE.LOG");
        EXPECT_EQ(log.count(2), 0u);
        EXPECT_EQ(log.count(3), 0u);
    }
}
