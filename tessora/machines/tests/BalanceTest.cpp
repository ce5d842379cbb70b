// The balances against the MT-SICS simulator on an in-process line, the
// readings they stream to a sink, the keyboard-driven demo balance, and
// the METTLERFAST pairing with a FAST dispenser.
#include "sim/mettler/MettlerSim.h"
#include "tessora/machines/BalanceDemo.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MtSics.h"
#include "tessora/machines/tests/MachineTestEnv.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

using plat::serial::VirtualLine;

namespace {

// Creates the one application object on first call. QCoreApplication keeps references to argc and
// argv, so both are static and outlive it. The object is not deleted.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "balance_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Keeps the readings it is given, and checks they come on the thread of
// the application (the pages' thread).
struct Receiver {
    std::vector<std::pair<WPARAM, LPARAM>> got;
    bool offThread = false;

    // The sink holds a pointer to this receiver, so the receiver must live until the repeat has
    // been stopped.
    CBalance::ReadingSink Sink()
    {
        return [this](WPARAM w, LPARAM l) {
            // Once set, the flag stays set, so a single reading on the wrong thread is enough to
            // fail the test.
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            got.push_back({w, l});
        };
    }
};

// Runs the event loop for about that many milliseconds, so that readings queued for the
// application's thread get delivered while the test waits.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class BalanceEnv : public MachineEnv {
protected:
    void SetUp() override
    {
        App();
        MachineEnv::SetUp();
        // The precision is written with a decimal comma; the first test expects it to be read as
        // 0.01.
        Machines("[Machine 0]\nCod=METTLER\nPort=COM8\nPrecision=0,01\n");
        plat::ProfileFlushCache();
        // The lambda looks up `line` when a port is opened, so a test may put in a new line before
        // calling Mettler(). Names other than COM8 get no transport.
        previous = plat::serial::SetTransportFactory([this](const std::string& name) {
            return name == "COM8" ? std::static_pointer_cast<plat::serial::Transport>(line) : nullptr;
        });
    }
    void TearDown() override
    {
        // The machine goes first, while its transport and the rest of the environment still exist.
        machine.reset();
        plat::serial::SetTransportFactory(previous);
        MachineEnv::TearDown();
    }
    // Replaces the current machine with a new one, loads its settings and opens it. The section is
    // "Machine 0" whatever the kind.
    CBalanceMettler& Mettler(const char* kind = "METTLER", BOOL overlapped = TRUE)
    {
        machine.reset(CreateMachine(kind));
        auto* b = dynamic_cast<CBalanceMettler*>(machine.get());
        EXPECT_NE(b, nullptr);
        b->m_nMachine = 0;
        b->LoadSettings(app.m_strMachinesFile.c_str(), "Machine 0");
        EXPECT_EQ(b->Open(overlapped), 0);
        return *b;
    }

    // Declared ahead of `line`, whose initializer uses it.
    std::shared_ptr<sim::MettlerSim> device = std::make_shared<sim::MettlerSim>();
    std::shared_ptr<VirtualLine> line = std::make_shared<VirtualLine>(device);
    plat::serial::TransportFactory previous;
    std::unique_ptr<CMachine> machine;
};

} // namespace

TEST_F(BalanceEnv, MettlerCommandsAndReplies)
{
    CBalanceMettler& b = Mettler();
    EXPECT_TRUE(b.IsBalance());
    EXPECT_DOUBLE_EQ(b.m_dPrecision, 0.01);
    // The section sets neither speed nor framing, so these are the driver's defaults for this
    // kind.
    EXPECT_EQ(b.m_nBaud, 4800);
    EXPECT_EQ(b.m_nBits, 7);
    EXPECT_EQ(line->HostSettings().Parity, plat::serial::EVENPARITY);

    device->SetLoad(12.34);
    double g = 0;
    EXPECT_EQ(b.ReadWeight(&g, TRUE), mtsics::kOk);
    EXPECT_DOUBLE_EQ(g, 12.34);
    // An unsettled pan makes an immediate reading report kDynamic instead of a plain success.
    device->SetSettled(false);
    EXPECT_EQ(b.ReadWeight(&g, FALSE), mtsics::kDynamic);
    device->SetSettled(true);

    // Zero on an overloaded pan falls back to a tare.
    device->SetOverload(true);
    // The planted answer lets the tare succeed, and the last command seen proves that Zero went on
    // to it.
    device->PlantFault({.command = "T", .reply = "T S      0.00 g"});
    EXPECT_EQ(b.Zero(), mtsics::kOk);
    EXPECT_EQ(device->Commands().back(), "T");
    device->SetOverload(false);

    EXPECT_EQ(b.Identify(0), 0);
    // Two numbers packed into one value, 2 in the upper 16 bits and 30 in the lower.
    EXPECT_EQ(b.m_nLevelVersion[0], (2u << 16) | 30u);
    // Each failure must keep its own code: a refused command, a reply whose weight cannot be read,
    // and silence.
    device->PlantFault({.command = "S", .reply = "ES"});
    EXPECT_EQ(b.ReadWeight(&g, FALSE), mtsics::kSyntaxError);
    device->PlantFault({.command = "S", .reply = "S S  garbage g"});
    EXPECT_EQ(b.ReadWeight(&g, FALSE), mtsics::kUnusable);
    device->SetDeaf(true);
    EXPECT_EQ(b.ReadWeight(&g, FALSE), mtsics::kNoReply);
    EXPECT_EQ(b.Tare(), mtsics::kNoReply);
}

// The balance answers late, twice, with a stray in front or without its line
// end: a command takes only its own reply, never another command's, and
// what it passes over is logged.
TEST_F(BalanceEnv, ACommandTakesOnlyItsOwnReply)
{
    using Fault = sim::MettlerSim::Fault;
    struct Step {
        char op; // 'S' a stable weight, 'T' a tare
        std::vector<Fault> faults;
        int code;
        // The default of -1 means that no weight is checked for the step.
        double grams = -1; // the weight read, or the tare the balance holds
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string logged{};
        // Read in blocking mode: on the in-process line a receive thread's
        // wait brings every byte on its way at once, so only a port read in
        // blocking mode sees an answer come late, after the next command.
        bool blocking = false;
    };
    const std::string weight = sim::MettlerSim::WeightReply("S", true, 5, 2);
    // The same line with T as its first letter, so the two replies differ only in the command they
    // belong to.
    const std::string tare = "T" + weight.substr(1);
    // In the first case the weight is held back 7000 ms, so its command ends unanswered. It then
    // arrives while the tare waits 2000 ms for its refusal, and must be passed over and logged. In
    // the third, the second copy of the tare reply comes after 300 ms, ahead of the weight's 500
    // ms; the true reading is 0, since the load of 5 has just been tared.
    const Case cases[] = {
        {"a weight too late for its command is no tare",
         {{'S', {{.command = "S", .delay = 7000}}, mtsics::kNoReply},
          {'T', {{.command = "T", .reply = "T I", .delay = 2000}}, mtsics::kNotExecutable, 0}},
         weight,
         true},
        {"a stray line ahead of the refusal",
         {{'T', {{.command = "T", .reply = "T I", .delay = 20, .stray = weight + "\r\n"}}, mtsics::kNotExecutable, 0}},
         weight},
        {"the copy of a tare is no weight",
         {{'T', {{.command = "T", .again = 300}}, mtsics::kOk, 5},
          {'S', {{.command = "S", .delay = 500}}, mtsics::kOk, 0}},
         tare,
         true},
        {"a stray byte glued to the reply", {{'S', {{.command = "S", .stray = "X"}}, mtsics::kNoReply}}, "X" + weight},
        {"flow control ahead of the reply", {{'S', {{.command = "S", .stray = "\x11"}}, mtsics::kOk, 5}}},
        {"a reply without its line end",
         {{'S', {{.command = "S", .noLineEnd = true}}, mtsics::kNoReply}, {'T', {}, mtsics::kOk, 5}},
         weight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new simulator and line, so no late byte or tare carries over. Mettler()
        // picks them up through the factory.
        device = std::make_shared<sim::MettlerSim>();
        line = std::make_shared<VirtualLine>(device);
        std::vector<std::string> log;
        const auto previousLog = CSerialComm::SetLineLog([&log](const std::string& s) { log.push_back(s); });
        CBalanceMettler& b = Mettler("METTLER", c.blocking ? FALSE : TRUE);
        device->SetLoad(5);
        for (const Step& step : c.steps) {
            // Planted just before the command they are meant for, so an earlier step cannot use
            // them up.
            for (const Fault& f : step.faults)
                device->PlantFault(f);
            double g = -1;
            const int code = step.op == 'T' ? b.Tare() : b.ReadWeight(&g, TRUE);
            EXPECT_EQ(code, step.code) << step.op;
            if (step.grams >= 0) {
                // For a tare the simulator is asked what it holds: a refused one must leave 0, an
                // accepted one the load of 5.
                EXPECT_DOUBLE_EQ(step.op == 'T' ? device->Tare() : g, step.grams) << step.op;
            }
        }
        // The log callback refers to the local `log`, so the machine is destroyed before the
        // callback is replaced and the vector goes away.
        machine.reset();
        CSerialComm::SetLineLog(previousLog);
        if (!c.logged.empty()) {
            bool seen = false;
            for (const std::string& l : log)
                seen |= l.find(c.logged) != std::string::npos;
            EXPECT_TRUE(seen) << "drained and logged: " << c.logged;
        }
    }
}

TEST_F(BalanceEnv, RepeatStreamsReadingsAndStopsClean)
{
    CBalanceMettler& b = Mettler();
    Receiver wnd;
    // Three decimals are needed for a load of -0.004 g to show at all.
    device->decimals = 3;
    device->SetLoad(-0.004);
    ASSERT_EQ(b.StartRepeat(wnd.Sink()), 0);
    EXPECT_TRUE(b.IsRepeating());
    // Each state is held for 150 ms so that at least one reading of it reaches the sink before the
    // next change.
    Pump(150);
    device->SetSettled(false);
    device->SetLoad(12.34);
    Pump(150);
    device->SetOverload(true);
    Pump(150);
    double last = 0;
    // StopRepeat is to deliver a last weight, so the pan is made readable and steady again first.
    device->SetOverload(false);
    device->SetSettled(true);
    EXPECT_EQ(b.StopRepeat(&last), mtsics::kOk);
    EXPECT_FALSE(b.IsRepeating());
    EXPECT_DOUBLE_EQ(last, 12.34);
    const size_t seen = wnd.got.size();
    Pump(100);
    EXPECT_EQ(wnd.got.size(), seen); // nothing after StopRepeat
    EXPECT_FALSE(wnd.offThread);
    bool stable = false, unstable = false, error = false;
    // Weights reach the sink in milligrams: -0.004 g arrives as -4 and 12.34 g as 12340. For an
    // error the second value is the result code.
    for (const auto& [w, l] : wnd.got) {
        stable |= w == CBalance::kStable && l == -4;
        unstable |= w == CBalance::kUnstable && l == 12340;
        error |= w == CBalance::kError && l == mtsics::kOverload;
    }
    EXPECT_TRUE(stable);
    EXPECT_TRUE(unstable);
    EXPECT_TRUE(error);
    // XON went out on stop (protocol "X").
    bool xon = false;
    // XON has to be a write of its own, a single byte 0x11.
    for (const auto& e : line->Events())
        xon |= e.kind == VirtualLine::Event::Write && e.bytes == std::vector<BYTE>{0x11};
    EXPECT_TRUE(xon);
    // Without a weight pointer StopRepeat resets the balance; the reset's
    // purge does not take back the XON sent just before it.
    const int resets = device->Resets();
    const int xons = device->Xons();
    EXPECT_EQ(b.StopRepeat(nullptr), mtsics::kOk);
    EXPECT_EQ(device->Resets(), resets + 1);
    EXPECT_EQ(device->Xons(), xons + 1);
}

TEST_F(BalanceEnv, CommandsDuringARepeatGetTheirOwnReplies)
{
    CBalanceMettler& b = Mettler();
    Receiver wnd;
    device->SetLoad(5);
    ASSERT_EQ(b.StartRepeat(wnd.Sink()), 0);
    // Repeated because streamed readings may fall at any point around the command. The version is
    // cleared each round so that an earlier success cannot hide a wrong reply.
    for (int i = 0; i < 20; ++i) {
        b.m_nLevelVersion[0] = 0;
        ASSERT_EQ(b.Identify(0), 0);
        EXPECT_EQ(b.m_nLevelVersion[0], (2u << 16) | 30u) << "round " << i;
        Pump(5);
    }
    EXPECT_EQ(b.StopRepeat(nullptr), mtsics::kOk);
}

TEST_F(BalanceEnv, DemoBalanceFollowsTheKeys)
{
    App();
    machine.reset(CreateMachine("DEMOBALANCE"));
    auto* b = dynamic_cast<CBalanceDemo*>(machine.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Open(TRUE), 0);
    // Counts down at each check of the Insert key, so the key seems held for three steps and is
    // then released. The fourth check still lowers the count, to -1, which is why it is set again
    // before the repeat.
    std::atomic<int> insertSteps{3};
    CBalanceDemo::SetKeyProbe([&](int key) { return key == Qt::Key_Insert && insertSteps-- > 0; });
    EXPECT_EQ(b->Step(0), 100);
    EXPECT_EQ(b->Step(0), 100);
    EXPECT_EQ(b->Step(0), 100);
    EXPECT_EQ(b->Step(0), 0);
    CBalanceDemo::SetKeyProbe([](int key) { return key == Qt::Key_Home || key == Qt::Key_Delete; });
    EXPECT_EQ(b->Step(0), -90); // the first held key of the row, and Delete besides

    insertSteps = 3;
    CBalanceDemo::SetKeyProbe([&](int key) { return key == Qt::Key_Insert && insertSteps-- > 0; });
    Receiver wnd;
    ASSERT_EQ(b->StartRepeat(wnd.Sink()), 0);
    Pump(600);
    double w = 0;
    EXPECT_EQ(b->StopRepeat(&w), 0);
    // The probe refers to the local counter, so it is removed before the test returns.
    CBalanceDemo::SetKeyProbe(nullptr);
    EXPECT_DOUBLE_EQ(w, 300);
    ASSERT_GE(wnd.got.size(), 4u);
    // Three steps of 100 g arrive as unstable readings; once the key is released, the unchanged
    // 300 g is reported as stable.
    EXPECT_EQ(wnd.got[0], (std::pair<WPARAM, LPARAM>{CBalance::kUnstable, 100000}));
    EXPECT_EQ(wnd.got[2], (std::pair<WPARAM, LPARAM>{CBalance::kUnstable, 300000}));
    EXPECT_EQ(wnd.got[3], (std::pair<WPARAM, LPARAM>{CBalance::kStable, 300000}));
    EXPECT_EQ(b->Tare(), 0);
    EXPECT_EQ(b->ReadWeight(&w, TRUE), 0);
    EXPECT_EQ(w, 0);
}

TEST_F(BalanceEnv, MettlerFastPairsWithTheDispenserOfItsGroup)
{
    Machines("[Machine 0]\nCod=FAST\nColGroup=2\n[Machine 1]\nCod=METTLERFAST\nColGroup=2\nPort=COM8\n");
    plat::ProfileFlushCache();
    std::unique_ptr<CMachine> fast(CreateMachine("FAST"));
    fast->m_strKind = "FAST";
    fast->m_nColGroup = 2;
    fast->m_nMachine = 0;
    CBalanceMettler& b = Mettler("METTLERFAST");
    auto& mf = dynamic_cast<CBalanceMettlerFast&>(b);
    // Mettler() gave the balance index 0, so its group and its place as the second machine are set
    // by hand.
    mf.m_nColGroup = 2;
    mf.m_nMachine = 1;
    EXPECT_EQ(mf.m_nBaud, 2400);
    EXPECT_FALSE(mf.CanDispenseFormula()); // no list yet
    // Without a partner the call returns 1, even with no record passed.
    EXPECT_EQ(mf.Dispense(nullptr, nullptr, nullptr), 1);

    ConfiguredMachine a, c;
    a.kind = "FAST";
    a.colGroup = 2;
    a.object = fast.get();
    c.kind = "METTLERFAST";
    c.colGroup = 2;
    c.object = &mf;
    // The balance is added ahead of its dispenser, so the pairing cannot depend on the dispenser
    // coming first.
    app.m_Machines.Add(c);
    app.m_Machines.Add(a);
    EXPECT_TRUE(mf.CanDispenseFormula());
    EXPECT_EQ(mf.m_pFastMachine, fast.get());
    // No dispenser has group 3. The answer changes at once, so an earlier pairing is not simply
    // reused.
    mf.m_nColGroup = 3;
    EXPECT_FALSE(mf.CanDispenseFormula());
    // The entries point to objects owned by this test and its fixture, so the list is emptied
    // before they are destroyed.
    app.m_Machines.Clear();
}
