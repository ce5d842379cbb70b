// The SPEEDY3 driver against its stand-in on the DDE stand-in: in-process
// (a server thread) for the dispense road, the queue, the tank file and
// the waits; once as a separate program that the driver starts and ends.
#include "tessora/machines/tests/MakerTestEnv.h"

#include "sim/speedy3/Speedy3Sim.h"
#include "tessora/machines/DispSpeedy3.h"
#include "tessora/machines/MachineFactory.h"

#include "platform/paths.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/WaitFor.h"

#include <atomic>
#include <csignal>
#include <deque>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plays the main window for the driver: posted messages and timers are only recorded, and a test
// decides when they are delivered. Driver and simulator share one folder, where the tank file, the
// settings of the simulator and its log of received commands lie. The server is not started by
// SetUp, because some tests need it absent.
class Speedy3 : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ::mkdir((dir / "run").c_str(), 0700);
        runtime = std::make_unique<plat::test::ScopedEnv>("XDG_RUNTIME_DIR", dir / "run");
        folder = dir / "SPEEDY3/";
        ::mkdir(folder.c_str(), 0700);
        dir.Write("TESSORA.INI", "[Directories]\nSpeedy3=" + folder + "\n[Speedy3]\nSleepCmd=5\n");
        // Factor=0.1 sets what a dispense takes from a tank: an amount of 125 lowers it by 12.5
        // cc.
        Sim("Busy=50\nFactor=0.1\n");
        Machines("[Machine 0]\r\nCod=SPEEDY3\r\nCanisters=4\r\n"
                 "1=K1;2000;200;1500\r\n2=K2;2000;200;1500\r\n3=WHITE;2000;200;1500\r\n4=K4;2000;200;1500\r\n");
        // Returning true tells the driver that the message was accepted; nothing runs until
        // Deliver.
        Host().postMachineMessage = [this](WPARAM w, LPARAM l) {
            posted.push_back({w, l});
            return true;
        };
        // Keeps the last period set for each timer id. These timers do not fire by themselves.
        Host().setTimer = [this](UINT id, UINT ms) { timers[id] = ms; };
        Host().killTimer = [this](UINT id) { timers.erase(id); };
        m.reset(static_cast<CDispSpeedy3*>(CreateMachine("SPEEDY3")));
        m->m_nMachine = 0;
        m->m_nCanisters = 4;
        m->m_dUnit = 1;
        m->m_dFraction = 10;
    }
    // The order counts: the machine goes first, while an in-process server can still answer its
    // closing commands, and the server is stopped after it. The pid is tested because kill with 0
    // or a negative number would signal a whole group of processes.
    void TearDown() override
    {
        if (m && m->StartedPid() > 0)
            ::kill(pid_t(m->StartedPid()), SIGKILL);
        m.reset();
        StopServer();
        MachineEnv::TearDown();
    }
    // Writes the whole file anew, so keys not named again are gone: Sim("Gone=1\n") also drops an
    // earlier NoEnd=1. Tests call it with the server running and rely on the new keys taking
    // effect without a restart.
    void Sim(const std::string& keys) { dir.Write("SPEEDY3/SIM.INI", "[Sim]\n" + keys); }
    void StartServer()
    {
        server = std::make_unique<sim::Speedy3Sim>(folder);
        ASSERT_TRUE(server->Start());
        stop = false;
        // The server runs on its own thread, since the driver blocks the test's thread while it
        // waits for an answer. The loop ends on stop or when Step returns false.
        thread = std::thread([this] {
            while (!stop && server->Step(20)) {
            }
        });
    }
    // The thread uses the server object, so it is joined before the server is stopped and
    // released. It also works when no server was started, as TearDown needs for some tests.
    void StopServer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (server)
            server->Stop();
        server.reset();
    }
    void OpenIt()
    {
        // An operator of its own, gone on return, so prompts shown while opening do not land in
        // the one a test creates afterwards.
        MakerOperator op;
        ASSERT_TRUE(m->EnsureOpen());
    }
    // Hands the posted WM_USER+9 messages to the machine, as the main
    // window does.
    void Deliver()
    {
        while (!posted.empty()) {
            auto [w, l] = posted.front();
            // Taken off the queue before it is handled: the handler can wait, and a wait can call
            // Deliver again, which would otherwise hand over the same message twice. The loop also
            // picks up messages posted meanwhile.
            posted.pop_front();
            ASSERT_EQ(w, reinterpret_cast<WPARAM>(m.get()));
            m->OnAsyncMessage(w, l);
        }
    }
    std::vector<std::string> Received()
    {
        std::vector<std::string> out;
        struct stat st {};
        // Before the first command there is no log, which counts as an empty list.
        if (::stat((folder + "RECEIVED.LOG").c_str(), &st) != 0)
            return out;
        std::string all = dir.Read("SPEEDY3/RECEIVED.LOG");
        size_t s = 0;
        while (s < all.size()) {
            size_t e = all.find('\n', s);
            out.push_back(all.substr(s, e - s));
            s = e + 1;
        }
        return out;
    }
    // The commands received, without the F0/F1 around the tank file.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        for (auto& r : Received())
            if (r != "F0" && r != "F1")
                out.push_back(r);
        return out;
    }
    std::string Tanks() { return dir.Read("SPEEDY3/SERBATOI.CSM"); }

    std::unique_ptr<plat::test::ScopedEnv> runtime;
    std::string folder;
    std::unique_ptr<sim::Speedy3Sim> server;
    std::thread thread;
    // Atomic because the test's thread sets it while the server thread reads it.
    std::atomic<bool> stop{false};
    std::deque<std::pair<WPARAM, LPARAM>> posted;
    std::map<UINT, UINT> timers;
    std::unique_ptr<CDispSpeedy3> m;
};

} // namespace

TEST_F(Speedy3, DispenseRunsToItsEndBeforeLevelsAndLog)
{
    StartServer();
    OpenIt();
    MakerOperator op;
    // The button picks the digit of the command: 1025 gives D0, 1026 gives D1 and 1027 gives D2.
    op.answers = {{"CSpeedy3ModeDlg", 1026}};
    COLORREC rec = MakerFormula({{"K2", 125}, {"WHITE", 30}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_FALSE(op.Saw("Dispense the formula")); // the mode dialog is the only question
    EXPECT_EQ(Commands(), (std::vector<std::string>{"D1;K2;125;WHITE;30;"}));
    // The empty tank file was rebuilt from the canister table, then the
    // server lowered it: 12.5 and 3 cc.
    EXPECT_EQ(Tanks(), "K1    15000.0515.0\r\nK2    14870.0515.0\r\nWHITE 14970.0515.0\r\nK4    15000.0515.0\r\n");
    // The tank file holds tenths of a cc and the canister entry whole ones. 1500 - 12.5 = 1487.5
    // is cut to 1487, which stands in the file as 14870.0.
    EXPECT_EQ(Entry(0, 2), "K2;16000;1000;1487");
    EXPECT_EQ(Entry(0, 3), "WHITE;16000;1000;1497");
    // The log counts thousandths of a cc: 12.5 becomes 12500 and 3 becomes 3000.
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K2", 12500}, {"WHITE", 3000}}));
    EXPECT_EQ(MakerLog(app, 1), (std::vector<std::pair<std::string, DWORD>>{{"RED 12", 1000}}));
    std::string log = dir.Read("SPEEDY3C.LOG");
    EXPECT_NE(log.find("D1;K2;125;WHITE;30;\nexit loop D1;K2;125;WHITE;30;\n"), std::string::npos);
    EXPECT_FALSE(plat::PathExists(folder + "SPEEDY3.END"));

    // Mode dialog cancelled: nothing sent.
    op.answers = {{"CSpeedy3ModeDlg", IDCANCEL}};
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    op.answers = {{"CSpeedy3ModeDlg", 1027}};
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(Commands().back(), "D2;K2;125;WHITE;30;");
}

TEST_F(Speedy3, AWaitEndedByTheOperatorOrALostServerLogsNothing)
{
    Sim("Busy=50\nFactor=0.1\nNoEnd=1\n");
    StartServer();
    OpenIt();
    std::string running;
    // The work gets two callbacks: one that says whether to go on waiting, and one that receives
    // the text of what is running. Waiting is refused once that text begins with D, so the steps
    // before the dispense pass and the dispense itself is cancelled.
    Host().cancelWait = [&](const MachineHost::CancellableWork& work) {
        return work([&] { return running.rfind("D", 0) != 0; }, [&](const std::string& t) { running = t; });
    };
    MakerOperator op;
    op.answers = {{"CSpeedy3ModeDlg", 1025}};
    COLORREC rec = MakerFormula({{"K2", 125}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    // The wait ended before the server wrote the command down.
    plat::test::WaitFor([&] { return !Commands().empty(); });
    EXPECT_EQ(Commands(), (std::vector<std::string>{"D0;K2;125;"}));
    // The command did reach the server, yet the level stays at 1500 and no log entry is made,
    // because the driver did not see the dispense end.
    EXPECT_EQ(Entry(0, 2), "K2;16000;1000;1500");
    EXPECT_TRUE(MakerLog(app, 1).empty());
    EXPECT_NE(dir.Read("SPEEDY3C.LOG").find("exit loop D0;K2;125; (cancelled)"), std::string::npos);

    // The server ends in the middle of the dispense.
    Host().cancelWait = nullptr;
    // The cancelling wait had to be removed first; it would end the dispense before the loss of
    // the server could show.
    Sim("Gone=1\n");
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(MakerLog(app, 1).empty());
    EXPECT_NE(dir.Read("SPEEDY3C.LOG").find("(server gone)"), std::string::npos);
}

TEST_F(Speedy3, ACommandArrivingDuringAWaitRunsBehindIt)
{
    StartServer();
    OpenIt();
    // Limits the intrusion to the first wait; the later commands wait through this same handler
    // and must not post J11 again.
    bool once = false;
    Host().cancelWait = [&](const MachineHost::CancellableWork& work) {
        if (!once) {
            once = true;
            // The window's messages are dispatched during the wait: a
            // queued command arrives and another is run now.
            EXPECT_TRUE(m->PostCommand("J11", true));
            // This runs inside the outer Deliver, which is still busy with M11. M12 and J11 are
            // both handed over now and have to line up behind it, in that order.
            Deliver();
            // Unlike a posted command, one to be run at once is refused while another is in
            // progress, so G0 is missing from the list below.
            EXPECT_EQ(m->ExecuteNow("G0", true), CDispSpeedy3::kNotSent);
        }
        return work([] { return true; }, [](const std::string&) {});
    };
    EXPECT_TRUE(m->PostCommand("M11", true));
    EXPECT_TRUE(m->PostCommand("M12", true));
    EXPECT_EQ(m->Queued(), 2u);
    Deliver();
    EXPECT_EQ(m->Queued(), 0u);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"M11", "M12", "J11"}));
    std::string log = dir.Read("SPEEDY3C.LOG");
    EXPECT_NE(log.find("Command overlap J11"), std::string::npos);
    EXPECT_NE(log.find("G0 m_InCommand !!!"), std::string::npos);
    // The machine closes in TearDown, with its own wait, after `once` is gone.
    Host().cancelWait = nullptr;

    // Without a main window nothing can be queued.
    Host().postMachineMessage = nullptr;
    EXPECT_FALSE(m->PostCommand("M11", true));
    int q[] = {5};
    // Purge goes through the same queue, so it fails too when nothing can be posted.
    EXPECT_EQ(m->Purge(0, nullptr, q, nullptr), 1);
}

TEST_F(Speedy3, PurgeShelfStatusAndCycles)
{
    StartServer();
    OpenIt();
    MakerOperator op;
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    int q[] = {5}, n2[] = {2, 4}, q2[] = {7, 8};
    EXPECT_EQ(m->Purge(0, nullptr, q, nullptr), 0);
    // One command goes out for each canister listed, with the amount at the same index: P2;7 and
    // P4;8. With a count of 0 there is a single P0 and only the first amount is used.
    EXPECT_EQ(m->Purge(2, n2, q2, nullptr), 0);
    EXPECT_EQ(m->MoveShelf(2, 10), 3);
    EXPECT_EQ(m->MoveShelf(4, 0), 1);
    EXPECT_EQ(m->MoveShelf(0, 0), 0);
    Deliver();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"P0;5", "P2;7", "P4;8", "S0", "S-1"}));

    // The can check awaits STATUS.TXT; a missing or short one is no can.
    EXPECT_EQ(m->MoveShelf(3, 0), 0);
    // The check is sent at once and awaited, so its command is in the log before the next Deliver.
    EXPECT_EQ(Commands().back(), "?" + folder + "STATUS.TXT");
    Sim("Can=0\n");
    EXPECT_EQ(m->MoveShelf(3, 0), 1);
    Deliver();

    // Agitation: a cycle starts, a second "on" moves it one step.
    posted.clear();
    ::unlink((folder + "RECEIVED.LOG").c_str());
    EXPECT_EQ(m->Agitation(nullptr, TRUE), 0);
    // The periods are in milliseconds: one hour for 2040 and one minute for 2041.
    EXPECT_EQ(timers[2040], 3600000u);
    EXPECT_EQ(timers[2041], 60000u);
    EXPECT_EQ(m->Agitation(nullptr, TRUE), 0);
    EXPECT_EQ(m->m_nAgitStep, 2);
    EXPECT_EQ(m->Recirculation(nullptr, FALSE), 0);
    Deliver();
    // Each "on" sends M01 and M02 and then the command of its step, M11 first and M12 second.
    // Switching recirculation off adds J01 to J04.
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"M01", "M02", "M11", "M01", "M02", "M12", "J01", "J02", "J03", "J04"}));

    // A machine that is not open runs no cycle.
    CDispSpeedy3 closed;
    // 2040 is one of the timers that agitation sets; here it must queue nothing.
    closed.OnTimer(nullptr, 2040);
    EXPECT_EQ(closed.Queued(), 0u);
}

TEST_F(Speedy3, TankFileBadInputAndTheFiveLetterCode)
{
    StartServer();
    OpenIt();
    MakerOperator op;
    ::unlink((folder + "SERBATOI.CSM").c_str());
    // Reading and writing report a missing file under different numbers, 1 and 2. A null code is
    // turned down with 3 instead.
    EXPECT_EQ(m->ReadMachineInfo(), 1);
    EXPECT_TRUE(op.Saw("Error 1 in SERBATOI.CSM"));
    EXPECT_EQ(m->SetCanisterLevel("K1", 10), 1);
    EXPECT_TRUE(op.Saw("Error 2 in SERBATOI.CSM"));
    EXPECT_EQ(m->SetCanisterLevel(nullptr, 0), 3);

    // Short and garbled lines: a short one is skipped, a code cannot add
    // fields to the canister entry.
    dir.Write("SPEEDY3/SERBATOI.CSM", "A;B    5000.0515.0\r\nSHORT\r\nWHITE123450.0515.0\r\nK1    xx\r\n");
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    // The semicolon separates the fields of an entry, so the one in the code becomes a space.
    // 5000.0 tenths are 500 cc.
    EXPECT_EQ(Entry(0, 1), "A B;16000;1000;500");
    // The code fills five columns and the level the next eight, so a long level follows with no
    // gap: WHITE and 123450.0 give 12345.
    EXPECT_EQ(Entry(0, 2), "WHITE;16000;1000;12345");
    // Entries are numbered by usable lines, not by lines of the file: SHORT and the K1 line
    // without a number take no place. What stood in entry 3 before is cleared.
    EXPECT_EQ(Entry(0, 3), "<none>");

    // The five-letter code with a five-digit level is updated.
    EXPECT_EQ(m->SetCanisterLevel("white", 2500), 0);
    // 2500 is written as 25000.0, right-aligned in its eight columns, and the code matches
    // whatever its case. The other lines stay as they were, the unusable ones too.
    EXPECT_EQ(Tanks(), "A;B    5000.0515.0\r\nSHORT\r\nWHITE 25000.0515.0\r\nK1    xx\r\n");
    EXPECT_EQ(m->GetTankLevel("WHITE"), 2500);
    // An unknown code gives 0, which the caller cannot tell from an empty tank.
    EXPECT_EQ(m->GetTankLevel("NONE"), 0);
}

TEST_F(Speedy3, AsASeparateProgramStartedAndEndedByTheDriver)
{
    // Puts the program where the driver looks for it, in its configured folder. StartServer is not
    // called, so the driver has to start the server itself.
    ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/SPEEDY3", (folder + "SPEEDY3").c_str()), 0);
    OpenIt();
    ASSERT_GT(m->StartedPid(), 0);
    MakerOperator op;
    op.answers = {{"CSpeedy3ModeDlg", 1025}};
    COLORREC rec = MakerFormula({{"K1", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    // An amount of 100 is 10 cc, so 1500 falls to 1490, and the log below holds 10000.
    EXPECT_EQ(Entry(0, 1), "K1;16000;1000;1490");
    EXPECT_EQ(MakerLog(app, 0), (std::vector<std::pair<std::string, DWORD>>{{"K1", 10000}}));
    m->Close(nullptr);
    // The server ends at "Q".
    plat::test::WaitFor([] { return !plat::DdeTopicAccepts("SPEEDY3", "CMD"); });
    EXPECT_FALSE(plat::DdeTopicAccepts("SPEEDY3", "CMD"));
    // All after the dispense comes from Close. Q has to be last, since the server ends on it and
    // could take no further command.
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"D0;K1;100;", "J01", "J02", "J03", "J04", "M01", "M02", "G0", "S-1", "Q"}));
}

TEST_F(Speedy3, ProgramMissing)
{
    MakerOperator op;
    op.answers = {{"Open the machine", IDOK}};
    int asked = 0;
    // Replaces the operator's handler, as fixed answers cannot change between calls: the first
    // question to open gets OK and the second Cancel, which ends the retries. Texts still go into
    // op.asked, so Saw keeps working.
    plat::PromptHandler keep = plat::SetPromptHandler([&](const plat::PromptRequest& r) {
        op.asked.push_back(r.text);
        if (r.text.find("Open the machine") != std::string::npos)
            return ++asked < 2 ? IDOK : IDCANCEL;
        return IDOK;
    });
    EXPECT_FALSE(m->EnsureOpen());
    // Put back before op and asked go out of scope, because the handler refers to both.
    plat::SetPromptHandler(keep);
    EXPECT_TRUE(op.Saw("Speedy3 program not found"));
}
