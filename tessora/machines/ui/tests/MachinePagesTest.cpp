// The canister page and the tinting page offscreen, without a browser: the
// canister layout, fill, purge and set-up against a machine that records
// what it is asked, the tinting page's machine choice and its purge
// fallbacks.
#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/ui/CanisterChild.h"
#include "tessora/machines/ui/CanisterSetupDlg.h"
#include "tessora/machines/ui/FillDlg.h"
#include "tessora/machines/ui/TintoChild.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/machines/ui/PurgeDlg.h"
#include "tessora/shell/PageHost.h"
#include "tessora/widgets/PicButton.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextDocumentFragment>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// A dispenser that records its purges and answers each with the next code
// of `purgeAnswers` (the last repeats).
class RecordingMachine : public CMachine {
public:
    BOOL IsDispenser() override { return dispenser; }
    BOOL HasAgitation() override { return TRUE; }
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner) override
    {
        Call c{count, {}, {}};
        // With a count of 0 or below the caller has to pass a full array of 32 numbers, because
        // all 32 are copied here. A null pointer just leaves the list empty.
        for (int i = 0; numbers && i < (count > 0 ? count : 32); ++i)
            c.numbers.push_back(numbers[i]);
        // Without a positive count a single quantity stands for every canister, so one is copied;
        // a count of 3 copies three.
        for (int i = 0; quantities && i < (count > 0 ? count : 1); ++i)
            c.quantities.push_back(quantities[i]);
        purges.push_back(c);
        // The call has just been recorded, so the first one takes index 0. With {3, 3, 0} the
        // calls get 3, 3, 0 and then 0 again. Clearing `purges` starts the answers from the front,
        // and `purgeAnswers` must hold at least one code or its size minus one wraps round.
        size_t k = std::min(purges.size() - 1, purgeAnswers.size() - 1);
        return purgeAnswers[k];
    }
    int Reset(MachineOwner) override { return resetAnswer; }
    int ReadMachineInfo() override { return infoAnswer; }
    BOOL HasRecirculation() override { return TRUE; }
    int Agitation(MachineOwner, BOOL on) override
    {
        calls.push_back(on ? "agitation on" : "agitation off");
        return 0;
    }
    int Recirculation(MachineOwner, BOOL on) override
    {
        calls.push_back(on ? "recirculation on" : "recirculation off");
        return 0;
    }
    int SetFillOffset(int canister, MachineOwner) override
    {
        // The canister is noted before the answer is given, so a refused offset shows in `calls`
        // as well. The number is zero-based, unlike those passed to Purge.
        calls.push_back("offset " + std::to_string(canister));
        return fillAnswer;
    }
    int Initialise() override
    {
        ++initialised;
        return 0;
    }
    struct Call {
        int count;
        std::vector<int> numbers, quantities;
    };
    std::vector<Call> purges;
    std::vector<int> purgeAnswers{0};
    int resetAnswer = 0;
    // The tests use 3 as the answer to a request the machine does not know. The canister page
    // opens with 3 or 0 here, but not with 1.
    int infoAnswer = 3;
    int fillAnswer = 0;
    std::vector<std::string> calls;
    int initialised = 0;
    BOOL dispenser = TRUE;
};

// The shell as the pages see it: it lends them a parent widget and notes the title and the names
// of the pages they open. The other calls do nothing or report success.
class TestHost : public PageHost {
public:
    QWidget* PageParent() override { return &parent; }
    BOOL CloseChild(BOOL, BOOL) override { return TRUE; }
    void ClearCurrentPage(const CChildWnd*) override {}
    void SetMenuState(BOOL, BOOL) override {}
    std::vector<BYTE> SaveMenuState() override { return {}; }
    void RestoreMenuState(std::vector<BYTE>&) override {}
    void SetTitle(const char* text) override { title = text; }
    BOOL OpenNamedPage(const char* name, const PageArgs&) override
    {
        opened.push_back(name);
        return TRUE;
    }
    QWidget parent;
    std::string title;
    std::vector<std::string> opened;
};

// Answers messages with `message` (default: the style's default) and each
// dialog with its function by class name (IDCANCEL without one).
class Answers {
public:
    Answers()
    {
        // The handler captures this object, so it has to be taken out again before the object
        // dies; the destructor puts the previous one back. Tests create an Answers before the step
        // that prompts.
        m_prev = plat::SetPromptHandler([this](const plat::PromptRequest& r) -> int {
            if (r.kind == plat::PromptRequest::Beep) {
                ++beeps;
                return 0;
            }
            if (r.kind == plat::PromptRequest::Dialog) {
                dialogs.push_back(r.dialog);
                // `run` is looked at first, so a dialog named in both `run` and `dialog` uses its
                // own runner.
                if (run.count(r.dialog))
                    return r.run();
                auto it = dialog.find(r.dialog);
                return it == dialog.end() ? IDCANCEL : it->second();
            }
            messages.push_back(r.text);
            // Queued answers go before `message` and are used up one by one. Once the queue is
            // empty `message` applies, and its 0 means not set, which leaves the default of the
            // message's style.
            if (!queue.empty()) {
                int a = queue.front();
                queue.erase(queue.begin());
                return a;
            }
            return message ? message : plat::DefaultAnswer(r.style);
        });
    }
    ~Answers() { plat::SetPromptHandler(m_prev); }
    std::map<std::string, std::function<int()>> dialog;
    std::set<std::string> run; // dialogs whose own runner runs
    int message = 0;
    std::vector<int> queue; // answers to the next messages, in turn
    int beeps = 0;
    std::vector<std::string> dialogs, messages;

private:
    plat::PromptHandler m_prev;
};

class MachinePages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static.
        // The application is made once for the process, before any fixture exists, because the
        // fixture's host holds a QWidget.
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        // This flag and Host() outlive a single test, so both are saved here and put back in
        // TearDown.
        webWas = CWebWnd::s_webEnabled;
        CWebWnd::s_webEnabled = false;
        app.SetWorkDir(dir.Path());
        // Profile contents cached by an earlier test must not answer for this test's folder.
        plat::ProfileFlushCache();
        saved = Host();
        Host() = MachineHost();
        // The codes that the section texts refer to. Their group 1 is also the one AddMachine
        // gives its machines.
        for (const char* code : {"K1", "K2", "K3"}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_strName = std::string("Colorant ") + code;
            c->m_nGroup = 1;
            app.m_Colorants.push_back(std::move(c));
        }
    }
    void TearDown() override
    {
        // The pages go first, while the host functions, the machines and the application they work
        // with are still there; a page still stops its timers through Host() at this point.
        page.reset();
        tinto.reset();
        Host() = saved;
        CWebWnd::s_webEnabled = webWas;
        plat::ProfileFlushCache();
    }
    // Machine 0 (the recording dispenser), from the section text given.
    RecordingMachine* AddMachine(const std::string& section, int number = 0, double unit = 1, double fraction = 4)
    {
        // The text grows with each call and the whole file is written again, so adding machine 1
        // keeps the section of machine 0. The flush makes the next read see the new file.
        machinesIni += "[Machine " + std::to_string(number) + "]\r\n" + section;
        dir.Write("MACHINES.INI", machinesIni);
        plat::ProfileFlushCache();
        ConfiguredMachine e;
        e.number = number;
        e.kind = "RECORDING";
        e.descr = "Recording dispenser " + std::to_string(number);
        e.unit = unit;
        e.fraction = fraction;
        e.colGroup = 1;
        const size_t key = section.find("Canisters=");
        // The 10 is the length of "Canisters=". atoi stops at the line end, so "Canisters=17\r\n"
        // gives 17, and a section without the key gives 0.
        e.canisters = key == std::string::npos ? 0 : std::atoi(section.c_str() + key + 10);
        auto m = std::make_unique<RecordingMachine>();
        m->Configure(e);
        e.object = m.get();
        app.m_Machines.Add(e);
        // Only the first machine added becomes the current one; later ones leave the choice alone.
        if (app.m_Machines.Size() == 1)
            app.SetCurrentMachine(0);
        // The fixture owns the machine and the table entry holds a plain pointer to it. Moving the
        // unique_ptr does not move the machine, so that pointer stays good.
        machines.push_back(std::move(m));
        return machines.back().get();
    }
    CCanisterChild* OpenCanisters(const PageArgs& args = {})
    {
        page = std::make_unique<CCanisterChild>();
        page->SetArgs(args);
        // A page that refuses to open is dropped and null is returned, which is what the tests
        // check. Each call also replaces the page before it, so an older pointer from here is no
        // longer valid.
        if (!page->Create(&host, 2003, nullptr))
            page.reset();
        return page.get();
    }
    std::string Entry(int n)
    {
        // Keys count from 1, while the page's Canister() and OnCanister() count from 0. An entry
        // starts with the colorant code and the capacity and ends with the level; a missing key
        // gives an empty string.
        char buf[200] = {};
        GetPrivateProfileString("Machine 0", std::to_string(n).c_str(), "", buf, sizeof buf,
                                app.m_strMachinesFile.c_str());
        return buf;
    }

    plat::test::TempDir dir;
    CTessoraApp app;
    MachineHost saved;
    bool webWas = true;
    TestHost host;
    std::string machinesIni;
    std::vector<std::unique_ptr<RecordingMachine>> machines;
    std::unique_ptr<CCanisterChild> page;
    std::unique_ptr<CTintoChild> tinto;
};

} // namespace

TEST(CanisterPageLayout, SixteenToARowAndTheKeyCutTo32)
{
    using namespace canister_page;
    // Canister n counts from 0 and a row holds 16. Columns are 38.75 apart: column 15 starts at
    // 581.25, cut to 581, and the margin of 10 makes it 591. Index 16 begins the second row, so it
    // has the x of index 0.
    struct Case {
        int n, count;
        QRect rect;
    } cases[] = {
        {0, 16, QRect(10, 30, 39 - 0, 321)}, // one row: h = 331 - 10
        {15, 16, QRect(591, 30, 39, 321)},   // 581.25 -> 581 + 10 to 630
        {0, 17, QRect(10, 30, 39, 156)},     // two rows: 311 / 2 rounded half away
        {16, 17, QRect(10, 196, 39, 156)},   // second row at (156 + 10) + 30
        {31, 32, QRect(591, 196, 39, 156)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanisterRect(c.n, c.count), c.rect) << c.n << " of " << c.count;
    // The count is held between 0 and 32, so a negative key gives no canister rather than a bad
    // loop bound.
    EXPECT_EQ(ShownCount(17), 17);
    EXPECT_EQ(ShownCount(40), 32);
    EXPECT_EQ(ShownCount(-3), 0);
}

TEST(CanisterPageLayout, FillLevelsStayWithinZeroAndTheCapacity)
{
    using canister_page::FilledLevel;
    // The arguments are mode, amount, present level and capacity. Mode 1 adds: 800 + 500 is 1300,
    // held to 1000, and 800 - 900 is -100, raised to 0.
    EXPECT_EQ(FilledLevel(1, 500, 800, 1000), 1000); // add past the top
    EXPECT_EQ(FilledLevel(1, 100, 800, 1000), 900);
    EXPECT_EQ(FilledLevel(1, -900, 800, 1000), 0);
    EXPECT_EQ(FilledLevel(2, -10, 800, 1000), 0); // level to -10
    EXPECT_EQ(FilledLevel(2, 300, 800, 1000), 300);
    // Mode 3 takes no notice of the amount; 0 still fills to the capacity.
    EXPECT_EQ(FilledLevel(3, 0, 800, 1000), 1000); // to the maximum
}

TEST_F(MachinePages, SeventeenCanistersMakeTwoRowsAndEmptySlotsAreDisabled)
{
    // Key 17 is index 16, the first canister of the second row. The keys left out are the slots
    // without a colorant.
    std::string keys = "Canisters=17\r\n1=K1;1000;100;800\r\n3=K3;2000;100;500\r\n17=K2;1500;100;1500\r\n";
    AddMachine(keys);
    CCanisterChild* p = OpenCanisters();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nCount, 17);
    ASSERT_TRUE(p->Canister(16));
    EXPECT_EQ(p->Canister(16)->objectName(), "3066");
    EXPECT_EQ(p->Canister(16)->geometry(), QRect(10, 196, 39, 156));
    EXPECT_FALSE(p->Canister(17));
    EXPECT_FALSE(p->Canister(1)->isEnabled()); // no colorant
    EXPECT_TRUE(p->Canister(2)->isEnabled());
    // The scale is the largest capacity of the canisters with a colorant.
    EXPECT_EQ(p->Canister(0)->m_dScale, 2000);
    EXPECT_EQ(p->Canister(0)->GetWindowText(), "K1\n1");
    EXPECT_EQ(p->Canister(1)->GetWindowText(), "\n2");
    // The tooltip is HTML, so it is reduced to its plain text before the comparison.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(p->Canister(0)->toolTip()).toPlainText(), "Colorant K1");
    EXPECT_TRUE(p->Button(3000) && p->Button(3002) && !p->Button(3003));
    EXPECT_FALSE(p->Button(3001)->isEnabled());

    // A click selects, a second click on it unselects.
    machines[0]->m_bFillButton = 1;
    p->OnCanister(2);
    EXPECT_EQ(p->Selected(), 2);
    EXPECT_EQ(p->Canister(2)->GetBackColor(), RGB(220, 220, 220));
    EXPECT_TRUE(p->Button(3001)->isEnabled());
    p->OnCanister(0);
    EXPECT_EQ(p->Selected(), 0);
    // Choosing canister 0 takes the highlight off canister 2; COLORREF(-1) stands for no back
    // colour of its own.
    EXPECT_EQ(p->Canister(2)->GetBackColor(), COLORREF(-1));
    p->OnCanister(0);
    EXPECT_EQ(p->Selected(), -1);
    EXPECT_FALSE(p->Button(3001)->isEnabled());
}

TEST_F(MachinePages, ACanistersKeyAbove32ShowsThe32Buttons)
{
    AddMachine("Canisters=40\r\n32=K1;1000;100;800\r\n");
    Answers answers;
    CCanisterChild* p = OpenCanisters();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nCount, 32);
    ASSERT_TRUE(p->Canister(31));
    // Key 32 lands on index 31, the last button, so the cut from 40 to 32 loses no canister that
    // can be shown.
    EXPECT_EQ(p->Canister(31)->GetWindowText(), "K1\n32");
}

TEST_F(MachinePages, NoMachineNoCanistersOrAFailingTableGiveNoPage)
{
    EXPECT_FALSE(OpenCanisters()); // no machine
    RecordingMachine* m = AddMachine("Canisters=0\r\n");
    EXPECT_FALSE(OpenCanisters());
    machinesIni.clear();
    // AddMachine would append a second section for machine 0, so the file is written directly. The
    // machine's table entry still says 0 canisters, yet the page now opens: it goes by the count
    // in the file.
    dir.Write("MACHINES.INI", "[Machine 0]\r\nCanisters=2\r\n1=K1;1000;100;800\r\n");
    plat::ProfileFlushCache();
    EXPECT_TRUE(OpenCanisters());
    m->infoAnswer = 1; // the machine cannot read its canister table
    EXPECT_FALSE(OpenCanisters());
    m->infoAnswer = 0;
    EXPECT_TRUE(OpenCanisters());
}

TEST_F(MachinePages, ThePurgeOfAllPassesOnlyCanistersWithAColorant)
{
    RecordingMachine* m = AddMachine("Canisters=4\r\n1=K1;1000;100;800\r\n3=K3;1000;100;500\r\n4=K2;1000;100;300\r\n");
    // The machine neither purges by itself nor all at once.
    m->purgeAnswers = {3, 3, 0};
    Answers answers;
    answers.dialog["CPurgeDlg"] = [this] {
        auto* dlg = page->findChild<CPurgeDlg*>();
        // InitDialog fills the controls from the dialog's members, so it has to run before the
        // test types, or the typed quantity would be overwritten.
        dlg->InitDialog();
        dlg->QuantityEdit()->setText("2,5");
        dlg->CcButton()->setChecked(true);
        return dlg->OnOK() ? IDOK : IDCANCEL;
    };
    CCanisterChild* p = OpenCanisters();
    ASSERT_TRUE(p);
    p->OnPurge();
    // The purge is tried in three steps, each after an answer of 3: count -1 lets the machine
    // purge by itself, count 0 asks for all canisters at once, and last comes the list of numbers.
    ASSERT_EQ(m->purges.size(), 3u);
    EXPECT_EQ(m->purges[0].count, -1);
    EXPECT_EQ(m->purges[1].count, 0);
    // 2.5 cc with Unit 1 and Fraction 4 is 10 units, for canisters 1, 3, 4.
    EXPECT_EQ(m->purges[1].quantities, std::vector<int>({10}));
    EXPECT_EQ(m->purges[2].count, 3);
    EXPECT_EQ(m->purges[2].numbers, std::vector<int>({1, 3, 4}));
    EXPECT_EQ(m->purges[2].quantities, std::vector<int>({10, 10, 10}));
    // The level falls by the 2.5 cc dispensed: 800 becomes 797.5, and 300 becomes 297.5. The slot
    // without a colorant gets no entry.
    EXPECT_EQ(Entry(1), "K1;1000;100;797.5");
    EXPECT_EQ(Entry(2), "");
    EXPECT_EQ(Entry(4), "K2;1000;100;297.5");
    EXPECT_TRUE(p->m_bChanged);
    EXPECT_EQ(answers.messages.size(), 1u); // the confirmation of all
}

TEST_F(MachinePages, APurgeOfOneCanisterAndTheDebugOption)
{
    RecordingMachine* m = AddMachine("Canisters=2\r\n1=K1;1000;100;800\r\n2=K2;1000;100;800\r\n");
    // With a canister selected there are only two calls, the question whether the machine purges
    // by itself and the purge of that one canister.
    m->purgeAnswers = {3, 0};
    Answers answers;
    double quantity = 0.1; // cc: below one unit, still one
    answers.dialog["CPurgeDlg"] = [&] {
        auto* dlg = page->findChild<CPurgeDlg*>();
        dlg->InitDialog();
        dlg->QuantityEdit()->setText(QString::number(quantity));
        dlg->CcButton()->setChecked(true);
        return dlg->OnOK() ? IDOK : IDCANCEL;
    };
    CCanisterChild* p = OpenCanisters();
    ASSERT_TRUE(p);
    p->OnCanister(1);
    p->OnPurge();
    ASSERT_EQ(m->purges.size(), 2u);
    EXPECT_EQ(m->purges[1].count, 1);
    EXPECT_EQ(m->purges[1].numbers, std::vector<int>({2}));
    EXPECT_EQ(m->purges[1].quantities, std::vector<int>({1}));
    // 0.1 cc is 0.4 of a unit and is raised to one. The level falls by what really comes out, one
    // unit of 0.25 cc, not by the 0.1 typed: 800 - 0.25 is 799.75.
    EXPECT_EQ(Entry(2), "K2;1000;100;799.75");
    EXPECT_TRUE(answers.messages.empty()); // one canister: no confirmation

    // A machine failing mid-purge changes no level.
    m->purges.clear();
    m->purgeAnswers = {3, 1};
    p->OnPurge();
    EXPECT_EQ(m->purges.size(), 2u);
    EXPECT_EQ(Entry(2), "K2;1000;100;799.75");
    EXPECT_FALSE(answers.dialogs.empty());

    // With the debug option nothing is sent and no level changes.
    app.m_nDebug = 1;
    m->purges.clear();
    m->purgeAnswers = {3, 0};
    p->OnPurge();
    EXPECT_EQ(m->purges.size(), 1u); // only the question whether it purges by itself
    EXPECT_EQ(Entry(2), "K2;1000;100;799.75");
}

TEST_F(MachinePages, FillAddsWithinTheCapacityAndWritesTheFillSide)
{
    RecordingMachine* m = AddMachine("Canisters=2\r\n1=K1;1000;100;800\r\n2=K2;1000;100;100\r\n");
    // The kind names the section of the INI file that receives FillSide, read back below.
    m->m_strKind = "RECORDING";
    m->m_nFillSide = 1;
    Answers answers;
    answers.dialog["CFillDlg"] = [this] {
        auto* dlg = page->findChild<CFillDlg*>();
        dlg->SetMode(1);
        dlg->AmountEdit()->setText("500");
        dlg->SideList()->setCurrentIndex(2);
        return dlg->OnOK() ? IDOK : IDCANCEL;
    };
    CCanisterChild* p = OpenCanisters();
    ASSERT_TRUE(p);
    p->OnFill(); // no selection: every canister, after the confirmation
    // 800 + 500 would be 1300, so canister 1 stops at its capacity of 1000 and 300 is left over.
    // Canister 2 takes the whole 500. Only canister 1 is therefore listed in the second message.
    EXPECT_EQ(Entry(1), "K1;1000;100;1000");
    EXPECT_EQ(Entry(2), "K2;1000;100;600");
    EXPECT_EQ(m->m_nFillSide, 2);
    EXPECT_EQ(GetPrivateProfileInt("RECORDING", "FillSide", -1, app.m_strIniFile.c_str()), 2u);
    // The confirmation, then what did not fit.
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1],
              MachineText(5604) + "\n" + MachineTextFilled(5605, {"1", "K1", "300 " + MachineText(99)}) + "\n");
    EXPECT_TRUE(p->m_bChanged);

    // A machine with its own fill button asks per canister and sets the
    // fill offset of those answered yes; Cancel stops.
    m->m_bFillButton = 1;
    answers.messages.clear();
    // In turn: the confirmation of all, no for canister 1, yes for canister 2.
    answers.queue = {IDOK, IDNO, IDYES};
    answers.dialog["CFillDlg"] = [this] {
        auto* dlg = page->findChild<CFillDlg*>();
        dlg->SetMode(2);
        dlg->AmountEdit()->setText("50");
        return dlg->OnOK() ? IDOK : IDCANCEL;
    };
    p->OnFill();
    EXPECT_EQ(Entry(1), "K1;1000;100;1000"); // answered no
    EXPECT_EQ(Entry(2), "K2;1000;100;50");
    // The offset is zero-based, so canister 2 is sent as 1. Canister 1 was answered no and causes
    // no call.
    EXPECT_EQ(m->calls, std::vector<std::string>({"offset 1"}));
    ASSERT_EQ(answers.messages.size(), 3u);
    EXPECT_EQ(answers.messages[2], "Fill canister 2 (K2) now?");
    answers.queue = {IDOK, IDCANCEL};
    p->OnFill();
    EXPECT_EQ(Entry(2), "K2;1000;100;50");
    // A canister the machine could not bring to its fill place keeps its
    // level, and the fill stops there.
    m->fillAnswer = 1;
    answers.queue = {IDOK, IDYES, IDYES};
    p->OnFill();
    // Mode 2 would have set canister 1 to 50; the 1000 shows that nothing was written after the
    // refused offset.
    EXPECT_EQ(Entry(1), "K1;1000;100;1000");
    EXPECT_EQ(Entry(2), "K2;1000;100;50");
    m->fillAnswer = 0;

    // A bad amount is refused and the dialog stays.
    CFillDlg dlg(-1);
    dlg.SetMode(2);
    dlg.AmountEdit()->setText("16001");
    EXPECT_FALSE(dlg.OnOK());
    // A dialog made with -1 for the fill side does not offer the choice of a side.
    EXPECT_FALSE(dlg.SideList()->isEnabled());
}

TEST_F(MachinePages, SetUpOfAllKeepsTheColorantsAndOfOneReplacesIt)
{
    AddMachine("Canisters=3\r\n1=K1;1000;100;800\r\n3=K3;2000;200;500\r\n");
    Answers answers;
    // The handler below calls whatever `fill` holds at that moment, so it has to be set before
    // each OnSetup; calling an empty std::function throws.
    std::function<void(CCanisterSetupDlg*)> fill;
    answers.dialog["CMachineChoiceDlg"] = [] { return IDOK; };
    answers.dialog["CCanisterSetupDlg"] = [&] {
        auto* dlg = page->findChild<CCanisterSetupDlg*>();
        fill(dlg);
        return dlg->OnOK() ? IDOK : IDCANCEL;
    };
    CCanisterChild* p = OpenCanisters(PageArgs().Set("mode", "config"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->m_bSetup);
    EXPECT_TRUE(p->Button(3003) && !p->Button(3000));
    EXPECT_TRUE(p->Canister(1)->isEnabled()); // set-up mode: every canister

    fill = [](CCanisterSetupDlg* dlg) {
        EXPECT_FALSE(dlg->ColorantList()->isEnabled());
        EXPECT_EQ(dlg->Edit(1005)->text(), "1000"); // the first canister with a colorant
        dlg->Edit(1005)->setText("2500,5");
        dlg->Edit(1006)->setText("250");
        dlg->Edit(1007)->setText("1200");
    };
    p->OnSetup();
    // Fields 1005, 1006 and 1007 become the second, third and fourth parts of the entry, and the
    // code in front stays. The comma typed in 2500,5 is written as a point.
    EXPECT_EQ(Entry(1), "K1;2500.5;250;1200");
    EXPECT_EQ(Entry(2), ""); // no colorant: nothing written
    EXPECT_EQ(Entry(3), "K3;2500.5;250;1200");

    // One canister: its colorant from the list, or "none" clears it.
    p->OnCanister(1);
    fill = [](CCanisterSetupDlg* dlg) {
        ASSERT_TRUE(dlg->ColorantList()->isEnabled());
        EXPECT_EQ(dlg->ColorantList()->count(), 4); // none and K1 to K3
        EXPECT_EQ(dlg->ColorantList()->currentIndex(), 0);
        // Index 0 is "none", so index 2 is K2.
        dlg->ColorantList()->setCurrentIndex(2);
        dlg->Edit(1007)->setText("x");
        EXPECT_FALSE(dlg->OnOK()); // not a number: refused, the dialog stays
        dlg->Edit(1007)->setText("700");
    };
    p->OnSetup();
    // Only the last field was typed this time. 2500.5 and 250 came already filled in, although
    // canister 2 had no entry yet.
    EXPECT_EQ(Entry(2), "K2;2500.5;250;700");
    EXPECT_EQ(p->Canister(1)->GetWindowText(), "K2\n2");
    p->OnCanister(0);
    fill = [](CCanisterSetupDlg* dlg) { dlg->ColorantList()->setCurrentIndex(0); };
    p->OnSetup();
    // Choosing "none" empties the whole entry, capacity and level included, not just the code.
    EXPECT_EQ(Entry(1), "");
    EXPECT_EQ(p->Canister(0)->GetWindowText(), "\n1");

    // A cancelled machine choice gives no page, with the beep.
    answers.dialog.erase("CMachineChoiceDlg");
    EXPECT_FALSE(OpenCanisters(PageArgs().Set("mode", "config")));
    EXPECT_EQ(answers.beeps, 1);
}

TEST(TintingPage, ThePurgeFallbackNamesCanisters1ToN)
{
    EXPECT_EQ(tinto_page::PurgeNumbers(3), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(tinto_page::PurgeNumbers(40).back(), 32);
    EXPECT_TRUE(tinto_page::PurgeNumbers(0).empty());
}

TEST_F(MachinePages, TheTintingPageChoosesADispenserAndGivesTheBalanceBack)
{
    // Machine 0 a balance, 1 a dispenser of group 2, 2 one of group 1.
    RecordingMachine* balance = AddMachine("Canisters=0\r\n", 0);
    // Both the machine object and its table entry carry a dispenser flag; the entry is changed
    // below, so that the two agree.
    balance->dispenser = FALSE;
    RecordingMachine* other = AddMachine("Canisters=4\r\n", 1);
    other->m_nColGroup = 2;
    RecordingMachine* mine = AddMachine("Canisters=5\r\n", 2);
    app.m_Machines[0].dispenser = false;
    app.SetCurrentMachine(0);

    // Group -1 sets no limit, so the first dispenser, machine 1, is taken. Group 1 passes over it,
    // because its group was changed to 2, and takes machine 2.
    for (int group : {-1, 1}) {
        tinto = std::make_unique<CTintoChild>();
        tinto->SetArgs(PageArgs().Set("group", group));
        ASSERT_TRUE(tinto->Create(&host, 2003, nullptr));
        tinto->OnActivate(TRUE);
        EXPECT_EQ(app.GetCurrentMachine(), group == 1 ? mine : other) << group;
        EXPECT_EQ(tinto->m_pMachineButton->GetWindowText(), app.GetCurrentMachine()->m_strDescr);
        tinto->OnActivate(FALSE);
        tinto->OnClose(TRUE);
        EXPECT_EQ(app.m_Machines.CurrentIndex(), 0);
    }

    // A page another page covers keeps its machine.
    tinto = std::make_unique<CTintoChild>();
    ASSERT_TRUE(tinto->Create(&host, 2003, nullptr));
    tinto->OnActivate(TRUE);
    // FALSE means the page is covered and not closed for good, so the balance does not become
    // current again as it did after OnClose(TRUE).
    tinto->OnClose(FALSE);
    EXPECT_EQ(app.GetCurrentMachine(), other);

    // Its purge of all falls back on canisters 1 to n of this machine.
    other->purgeAnswers = {3, 3, 0};
    tinto->OnCommand(2906);
    ASSERT_EQ(other->purges.size(), 3u);
    EXPECT_EQ(other->purges[1].count, 0);
    EXPECT_EQ(other->purges[1].numbers.front(), 1);
    // Even with count 0 the page passes 32 numbers, 1 to 32, which suits a machine that reads the
    // full array. The list in the third call is cut to this machine's 4 canisters.
    EXPECT_EQ(other->purges[1].numbers.back(), 32);
    EXPECT_EQ(other->purges[2].count, 4);
    EXPECT_EQ(other->purges[2].numbers, std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(other->purges[2].quantities, std::vector<int>({1, 1, 1, 1}));

    // In debug mode agitation and recirculation do nothing, but the single
    // recirculation run still reaches the machine.
    app.m_nDebug = 1;
    for (UINT id : {2950u, 2951u, 2952u, 2953u, 2902u})
        tinto->OnCommand(id);
    // The first four commands leave no trace; the on and off pair comes from 2902 alone.
    EXPECT_EQ(other->calls, std::vector<std::string>({"recirculation on", "recirculation off"}));
    app.m_nDebug = 0;
    other->calls.clear();
    tinto->OnCommand(2950);
    tinto->OnCommand(2953);
    EXPECT_EQ(other->calls, std::vector<std::string>({"agitation on", "recirculation off"}));

    // A reset the machine does not know initialises it.
    other->resetAnswer = 3;
    tinto->OnCommand(2900);
    EXPECT_EQ(other->initialised, 1);
    // The canister page is opened by name.
    tinto->OnCommand(2903);
    EXPECT_EQ(host.opened, std::vector<std::string>({"CCanisterChild"}));

    // Switched elements follow the machine.
    const std::vector<bool> on = tinto_page::ElementStates(other);
    EXPECT_EQ(on, std::vector<bool>({false, false, false, true, true, true, true, false}));
    // A null machine is allowed and gives all eight states off.
    EXPECT_EQ(tinto_page::ElementStates(nullptr), std::vector<bool>(8, false));
}

TEST_F(MachinePages, TheTimerSettingsRestartTheAgitationTimer)
{
    AddMachine("Canisters=2\r\n");
    std::map<UINT, UINT> timers;
    Host().setTimer = [&](UINT id, UINT ms) { timers[id] = ms; };
    Host().killTimer = [&](UINT id) { timers.erase(id); };
    Host().dialogs["CAgitationDlg"] = [](MachineDialogArgs& a) {
        EXPECT_EQ(a.agitInterval, 60); // the default
        a.agitInterval = 30;
        return IDOK;
    };
    Answers answers;
    // Without this the prompt handler would answer IDCANCEL itself and the function set in
    // Host().dialogs would not be called.
    answers.run.insert("CAgitationDlg");
    tinto = std::make_unique<CTintoChild>();
    ASSERT_TRUE(tinto->Create(&host, 2003, nullptr));
    tinto->OnCommand(2954);
    // The interval is in minutes and the timer in milliseconds: 30 gives 1800000. The other timer
    // keeps its 60 minutes, as only agitInterval was changed.
    EXPECT_EQ(timers[2040], 30u * 60000u);
    EXPECT_EQ(timers[2042], 60u * 60000u);
    EXPECT_EQ(GetPrivateProfileInt("Timers", "Agit_Delay", 0, app.m_strIniFile.c_str()), 30u);
    // The page stops its timers in TearDown, after `timers` is gone.
    Host().setTimer = nullptr;
    Host().killTimer = nullptr;
}
