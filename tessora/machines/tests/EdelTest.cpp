// The EDEL driver against its stand-in (sim/edel) under its four names, in
// a temporary EDEL folder: shelf moves, NUANCE.TXT batches, EDEL.TMP
// errors, the wait that the operator can end, levels and the log.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispEdel.h"
#include "tessora/machines/EdelFiles.h"
#include "tessora/machines/MachineFactory.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/prompt.h"
#include "platform/testing/WaitFor.h"

#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    COLORREC r{};
    SetRecText(r.Code, "RED 12");
    SetRecText(r.Base, "B1");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    for (size_t i = 0; i < lines.size(); ++i) {
        SetRecText(r.Dye[i], lines[i].first);
        r.Quantity[i] = lines[i].second;
    }
    return r;
}

// Answers every message and dialog: by dialog name or by a piece of the
// text, IDOK otherwise; keeps what was asked.
class Operator {
public:
    Operator()
    {
        previous_ = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
            if (r.kind == plat::PromptRequest::Beep) {
                ++beeps;
                return 0;
            }
            asked.push_back(r.kind == plat::PromptRequest::Dialog ? r.dialog : r.text);
            for (auto& [key, answer] : answers)
                if (r.dialog == key || r.text.find(key) != std::string::npos)
                    return answer;
            if (r.dialog == "CInsertCanDlg")
                return IDCANCEL;
            return r.style & MB_YESNO ? IDYES : IDOK;
        });
    }
    ~Operator() { plat::SetPromptHandler(previous_); }
    bool Saw(const std::string& piece) const
    {
        for (auto& a : asked)
            if (a.find(piece) != std::string::npos)
                return true;
        return false;
    }
    std::map<std::string, int> answers;
    std::vector<std::string> asked;
    int beeps = 0;

private:
    plat::PromptHandler previous_;
};

class Edel : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ::mkdir((dir / "edel").c_str(), 0700);
        for (const char* name : {"SGAB", "EROGA", "AGITAZ", "RICIRC"})
            ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/EDELSIM", (dir / "edel/" + name).c_str()), 0);
        Sim("Can=-1\n");
        Ini(plat::test::Scaled(60000) / 1000);
        Machines("[Machine 0]\r\nCod=EDEL\r\nCanisters=6\r\n1=K1;2000;200;1500\r\n2=K2;2000;200;1500\r\n"
                 "3=K3;2000;200;1500\r\n4=K4;2000;200;1500\r\n5=K5;2000;200;1500\r\n6=LONGER;2000;200;1500\r\n");
        Host().setTimer = [this](UINT id, UINT ms) { timers[id] = ms; };
        Host().killTimer = [this](UINT id) { timers.erase(id); };
        m.reset(static_cast<CDispEdel*>(CreateMachine("EDEL")));
        m->m_nMachine = 0;
        m->m_nCanisters = 6;
        m->m_dUnit = 1;
        m->m_dFraction = 10;
    }
    void Sim(const std::string& keys) { dir.Write("edel/SIM.INI", "[Sim]\n" + keys); }
    // How many seconds a program runs before the operator is asked whether
    // to keep waiting: short only where the program hangs on purpose, since
    // a slow machine must not have a working program abandoned.
    void Ini(int waitAsk)
    {
        dir.Write("TESSORA.INI", "[EDEL]\nPath=" + dir / "edel/" + "\nWaitAsk=" + std::to_string(waitAsk) + "\n");
    }
    // Opens the machine with no can on the shelf, then puts one there.
    void OpenWithCan()
    {
        Operator op;
        ASSERT_TRUE(m->EnsureOpen());
        EXPECT_DOUBLE_EQ(m->m_dCanLimit, 98);
        Sim("Can=40\n");
        ASSERT_EQ(m->MoveShelf(0, 0), 0); // lowered, so the can goes on
        EXPECT_DOUBLE_EQ(m->m_dShelfPos, 0);
        ::unlink((dir / "edel/RECEIVED.LOG").c_str());
    }
    std::vector<std::string> Received()
    {
        std::vector<std::string> out;
        std::string all;
        struct stat st {};
        if (::stat((dir / "edel/RECEIVED.LOG").c_str(), &st) == 0)
            all = dir.Read("edel/RECEIVED.LOG");
        size_t s = 0;
        while (s < all.size()) {
            size_t e = all.find('\n', s);
            out.push_back(all.substr(s, e - s));
            s = e + 1;
        }
        return out;
    }
    std::vector<std::string> Erogas()
    {
        std::vector<std::string> out;
        for (auto& l : Received())
            if (l.rfind("EROGA", 0) == 0)
                out.push_back(l);
        return out;
    }
    std::vector<std::pair<std::string, DWORD>> Log(int type)
    {
        std::vector<DISPENSELOG_REC> out;
        app.ReadDispenseLog(out, type, 0, 0, 99999999);
        std::vector<std::pair<std::string, DWORD>> r;
        for (auto& x : out)
            r.emplace_back(x.Name(), x.quantity);
        return r;
    }

    std::map<UINT, UINT> timers;
    std::unique_ptr<CDispEdel> m;
};

} // namespace

TEST(EdelFiles, NuanceColumnsAndTmpLines)
{
    edel::Nuance n = edel::WriteNuance({{"K1", 120}, {"ABCD", 999999}, {"", 0}});
    EXPECT_EQ(n.bytes, "K1  000120\r\nABCD999999\r\n    000000\r\n");
    std::vector<std::pair<std::string, long>> back;
    ASSERT_TRUE(edel::ParseNuance(n.bytes, back));
    EXPECT_EQ(back[1], (std::pair<std::string, long>{"ABCD", 999999}));
    // A value that does not fit its column refuses the whole file.
    EXPECT_EQ(edel::WriteNuance({{"K1", 1}, {"LONGER", 5}}).refused, "LONGER");
    EXPECT_EQ(edel::WriteNuance({{"K1", 1000000}}).refused, "K1 1000000");
    EXPECT_EQ(edel::WriteNuance({{"K\n", 1}}).refused, "K\n");
    EXPECT_TRUE(edel::WriteNuance({{"LONGER", 5}}).bytes.empty());
    EXPECT_FALSE(edel::ParseNuance("K1  00012\r\n", back));

    struct Case {
        const char* bytes;
        bool can;
        double distance;
        bool hasDistance;
        long err4;
    };
    const Case cases[] = {
        {"1\r\n12,5\r\n\r\n3\r\n", true, 12.5, true, 3},
        {" 0 \r\n7.25\r\n", false, 7.25, true, 0},
        {"\r\n\r\n", false, 0, false, 0},
        {"x\r\nnot\r\n\r\nbad\r\n", false, 0, true, -1},
    };
    for (const Case& c : cases) {
        edel::TmpReply r = edel::ParseTmp(c.bytes);
        EXPECT_EQ(r.canFlag, c.can) << c.bytes;
        EXPECT_DOUBLE_EQ(r.distance, c.distance) << c.bytes;
        EXPECT_EQ(r.ErrorAt(4), c.err4) << c.bytes;
    }
}

TEST_F(Edel, OpenHomesProbesAndStartsTheCycles)
{
    Operator op;
    ASSERT_TRUE(m->EnsureOpen());
    EXPECT_EQ(m->m_nOption[1], 1);
    auto r = Received();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], "SGAB -100 0 0");
    EXPECT_EQ(r[1], "SGAB 100 0 1");
    EXPECT_EQ(r[2], "SGAB 100 100 0");
    EXPECT_DOUBLE_EQ(m->m_dShelfPos, 100);
    EXPECT_TRUE(op.Saw("CInitCountdownDlg"));
    // OK on the countdown: both cycles ran at once and their timers run.
    EXPECT_NE(std::find(r.begin(), r.end(), "AGITAZ 1 1"), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), "RICIRC 1 1 16"), r.end());
    EXPECT_EQ(timers.count(2040) + timers.count(2041) + timers.count(2042) + timers.count(2044), 4u);
}

TEST_F(Edel, DispenseRunsBatchesOfFourAndLogsInThousandthsOfACc)
{
    OpenWithCan();
    Operator op;
    COLORREC rec = Formula({{"K1", 100}, {"K2", 20}, {"K3", 30}, {"K4", 40}, {"K5", 50}});
    CProductRec product;
    product.m_strCode = "INT";
    ASSERT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    EXPECT_EQ(Erogas(), (std::vector<std::string>{"EROGA K1=100 K2=20 K3=30 K4=40", "EROGA K5=50"}));
    EXPECT_EQ(dir.Read("edel/NUANCE.TXT"), "K5  000050\r\n");
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1490");
    EXPECT_EQ(Entry(0, 5), "K5;2000;200;1495");
    // 100 units of 0.1 cc: 10 cc, logged as 10000 thousandths.
    EXPECT_EQ(Log(0)[0], (std::pair<std::string, DWORD>{"K1", 10000}));
    EXPECT_EQ(Log(1), (std::vector<std::pair<std::string, DWORD>>{{"RED 12", 1000}}));
    // The cycles were paused for EROGA and came back.
    EXPECT_EQ(timers.count(2044), 1u);

    // Exactly four lines: one run, then NUANCE.TXT rewritten empty.
    ::unlink((dir / "edel/RECEIVED.LOG").c_str());
    rec = Formula({{"K1", 1}, {"K2", 1}, {"K3", 1}, {"K4", 1}});
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(Erogas().size(), 1u);
    EXPECT_EQ(dir.Read("edel/NUANCE.TXT"), "");
}

TEST_F(Edel, FailuresLeaveLevelsAndLogUntouched)
{
    OpenWithCan();
    struct Case {
        const char* what;
        std::string sim;
        std::map<std::string, int> answers;
        std::vector<std::pair<const char*, DWORD>> lines;
        const char* shown;
        size_t erogas;
        bool hangs = false;
    };
    const Case cases[] = {
        {"operator says no", "Can=40\n", {{"CInsertCanDlg", IDCANCEL}, {"Dispense the formula", IDCANCEL}}, {{"K1", 10}}, "", 0},
        {"EROGA reports an error", "Can=40\nError=EROGA:7\n", {}, {{"K1", 10}}, "EROGA.EXE reports error 7", 1},
        {"SGAB reports an error", "Can=40\nError=SGAB:9\n", {}, {{"K1", 10}}, "SGAB.EXE reports error 9", 0},
        {"no can", "Can=-1\n", {{"CInsertCanDlg", IDABORT}}, {{"K1", 10}}, "CInsertCanDlg", 0},
        {"a code too long for NUANCE.TXT", "Can=40\n", {}, {{"K1", 10}, {"LONGER", 5}}, "LONGER", 0},
        {"EROGA never ends",
         "Can=40\nHang=EROGA\nHangSeconds=3\n",
         {{"Keep waiting", IDNO}},
         {{"K1", 10}},
         "may still be running",
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim(c.sim);
        Ini(c.hangs ? 1 : plat::test::Scaled(60000) / 1000);
        ::unlink((dir / "edel/RECEIVED.LOG").c_str());
        Operator op;
        op.answers = c.answers;
        m->m_dShelfPos = 0; // lowered for the can
        COLORREC rec = Formula(c.lines);
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        if (*c.shown) {
            EXPECT_TRUE(op.Saw(c.shown));
        }
        EXPECT_EQ(Erogas().size(), c.erogas);
        EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500");
        EXPECT_TRUE(Log(0).empty());
        EXPECT_TRUE(Log(1).empty());
    }
}

TEST_F(Edel, AMissingProgramIsNamed)
{
    OpenWithCan();
    ::unlink((dir / "edel/EROGA").c_str());
    Operator op;
    COLORREC rec = Formula({{"K1", 10}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(op.Saw("Can't run " + dir / "edel/EROGA.EXE"));
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500");
}

TEST_F(Edel, ShelfMovesAndTimers)
{
    OpenWithCan();
    Operator op;
    // A short move up from 3 homes the shelf first (3 - 5 is not above 0).
    m->m_dShelfPos = 3;
    EXPECT_EQ(m->MoveShelfTo(6, 3, 0, nullptr, true), "");
    auto r = Received();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "SGAB -100 3 0");
    EXPECT_EQ(r[1], "SGAB 6 0 0");
    EXPECT_DOUBLE_EQ(m->m_dShelfPos, 6);
    // Up finds the can at 40; the "can inserted" step agrees.
    EXPECT_EQ(m->MoveShelf(1, 0), 0);
    EXPECT_DOUBLE_EQ(m->m_dShelfPos, 40);
    EXPECT_EQ(m->MoveShelf(3, 0), 0);
    EXPECT_EQ(m->MoveShelf(7, 0), 3);
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);

    // Agitation: off then group 1, off then group 2, off and the step timer ends.
    ::unlink((dir / "edel/RECEIVED.LOG").c_str());
    m->OnTimer(nullptr, 2040);
    m->OnTimer(nullptr, 2041);
    m->OnTimer(nullptr, 2041);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"AGITAZ 0 0", "AGITAZ 1 1", "AGITAZ 0 0", "AGITAZ 1 2", "AGITAZ 0 0"}));
    EXPECT_EQ(timers.count(2041), 0u);

    // A can left on the shelf: the parking beeps sixteen times, then stops.
    m->OnTimer(nullptr, 2044);
    EXPECT_EQ(timers.count(2045), 1u);
    for (int i = 0; i < 20; ++i)
        m->OnTimer(nullptr, 2045);
    EXPECT_EQ(op.beeps, 16);
    EXPECT_EQ(timers.count(2045), 0u);
}

// A cycle whose program cannot run still ends: each failure is shown and the
// step timer stops after the last step, as it does when all goes well.
TEST_F(Edel, CyclesEndWhenTheirProgramFails)
{
    OpenWithCan();
    struct Case {
        const char* program;
        UINT due, step;
        int steps;
    } cases[] = {{"AGITAZ", 2040, 2041, 3}, {"RICIRC", 2042, 2043, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ::unlink((dir / "edel/" + c.program).c_str());
        Operator op;
        m->OnTimer(nullptr, c.due);
        EXPECT_EQ(timers.count(c.step), 1u);
        for (int i = 1; i < c.steps; ++i)
            m->OnTimer(nullptr, c.step);
        EXPECT_EQ(timers.count(c.step), 0u) << "the step timer stops";
        EXPECT_TRUE(op.Saw("Can't run " + dir / "edel/" + c.program + ".EXE 0 0"));
    }
}
