#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellHooks.h"

#include "platform/prompt.h"

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace {

// Stand-in pages for one test; the program's own pages of the same names
// are registered again after it, so that later tests in the process find them.
class StandInPages {
public:
    template <size_t N> explicit StandInPages(const CPageClass (&classes)[N])
    {
        for (const CPageClass& cls : classes) {
            m_pages.push_back({&cls, FindPageClass(cls.name)});
            RegisterPageClass(&cls);
        }
    }
    ~StandInPages()
    {
        for (const auto& [mine, real] : m_pages) {
            UnregisterPageClass(mine);
            // Null when the name had no class before; then nothing is registered again.
            if (real)
                RegisterPageClass(real);
        }
    }
    StandInPages(const StandInPages&) = delete;
    StandInPages& operator=(const StandInPages&) = delete;

private:
    std::vector<std::pair<const CPageClass*, const CPageClass*>> m_pages;
};

std::vector<std::string> g_events;

// A page that records the calls of the page contract.
struct TestPage : CChildWnd {
    TESSORA_DECLARE_PAGE(TestPage)
public:
    static int s_made;
    // A page made again from its class shows by its new number, which Tag adds to the event: the
    // second page made logs "new2" when first activated.
    int number = ++s_made;
    bool canOpen = true, canClose = true, notifyAnswer = false;
    std::string Tag(const char* what) const { return std::string(what) + std::to_string(number); }
    BOOL CanOpen() override { return canOpen; }
    BOOL Create(PageHost* parent, int id, const QImage* back) override
    {
        SetBackBitmap(back);
        return CreateWnd(parent, id);
    }
    BOOL CanClose(BOOL) override { return canClose; }
    // "drop" marks a page destroyed because another opened over it, "close" one that is closed for
    // good.
    void OnClose(BOOL closing) override { g_events.push_back(Tag(closing ? "close" : "drop")); }
    void OnActivate(BOOL isNew) override { g_events.push_back(Tag(isNew ? "new" : "again")); }
    void OnHide() override { g_events.push_back(Tag("hide")); }
    BOOL OnNotify(WPARAM w, LPARAM) override
    {
        g_events.push_back(Tag("notify") + ":" + std::to_string(w));
        return notifyAnswer;
    }
};
int TestPage::s_made = 0;
TESSORA_IMPLEMENT_PAGE(TestPage)

class PageStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        TestPage::s_made = 0;
        main.CreatePanes();
    }
    // The order of these members counts: main is destroyed first, while the prompts and the
    // installation it works with still exist.
    TestInstallation inst;
    plat::ScriptedPrompts prompts;
    CMainW main;
};

} // namespace

TEST_F(PageStack, OpenBackAndHome)
{
    auto* a = new TestPage;
    auto* b = new TestPage;
    auto* c = new TestPage;
    ASSERT_TRUE(main.OpenChild(a, FALSE));
    ASSERT_TRUE(main.OpenChild(b, FALSE));
    ASSERT_TRUE(main.OpenChild(c, FALSE));
    EXPECT_EQ(main.GetCurrentPage(), c);
    EXPECT_EQ(main.GetStackSize(), 3);
    EXPECT_TRUE(a->isHidden());

    // Notifications go to the covered pages, newest first, until one answers.
    b->notifyAnswer = true;
    main.NotifyChildren(9, 0);
    // Page 2 answers, so page 1 is not asked; otherwise "notify1:9" would be the last event.
    EXPECT_EQ(g_events.back(), "notify2:9");

    ASSERT_TRUE(main.CloseChild(FALSE, FALSE));
    EXPECT_EQ(main.GetCurrentPage(), b);
    EXPECT_EQ(g_events.back(), "again2");

    g_events.clear();
    main.CloseAllChildren();
    EXPECT_EQ(main.GetCurrentPage(), nullptr);
    EXPECT_EQ(main.GetStackSize(), 0);
    // Going home closes the covered page 1 before the current page 2, and no page is activated on
    // the way, so there is no "again1".
    EXPECT_EQ(g_events, (std::vector<std::string>{"close1", "close2"}));
}

TEST_F(PageStack, RefusedPagesAndPagesThatKeepThemselves)
{
    auto* a = new TestPage;
    ASSERT_TRUE(main.OpenChild(a, FALSE));
    auto* refused = new TestPage;
    refused->canOpen = false;
    EXPECT_FALSE(main.OpenChild(refused, FALSE));
    EXPECT_EQ(main.GetCurrentPage(), a);
    EXPECT_EQ(main.GetStackSize(), 1);
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_EQ(prompts.Asked().back().kind, plat::PromptRequest::Beep);

    // A page that refuses to close stops both ways out, the single step back and the way home.
    a->canClose = false;
    EXPECT_FALSE(main.CloseChild(FALSE, FALSE));
    main.CloseAllChildren();
    EXPECT_EQ(main.GetCurrentPage(), a);
    a->canClose = true;
    main.CloseAllChildren();
}

TEST_F(PageStack, ADestroyedPageComesBackFresh)
{
    auto* a = new TestPage;
    ASSERT_TRUE(main.OpenChild(a, FALSE));
    ASSERT_TRUE(main.OpenChild(new TestPage, TRUE)); // destroys page 1
    // With TRUE the covered page is not hidden but closed with FALSE, which logs "drop1" and no
    // "hide1", and this happens before page 2 is activated.
    EXPECT_EQ(g_events, (std::vector<std::string>{"new1", "drop1", "new2"}));
    ASSERT_TRUE(main.CloseChild(FALSE, FALSE));
    auto* again = dynamic_cast<TestPage*>(main.GetCurrentPage());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->number, 3); // made again from its class, only created
    EXPECT_EQ(g_events, (std::vector<std::string>{"new1", "drop1", "new2", "close2"}));
    main.CloseAllChildren();
}

TEST_F(PageStack, ModalRuns)
{
    struct Case {
        int endWith;
        int expected; // modal result, or the CNavException code
        bool throws;
    };
    for (Case c : {Case{5, 5, false}, Case{-2, -2, true}}) {
        TestPage page;
        // The timer fires once the modal loop handles events. The references it captures stay
        // valid, since RunChildModal does not return before the run has ended. The refused inner
        // RunModal leaves the outer run going, so EndModal still sets its result.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(page.RunModal(), -1); // a loop already runs on this page
            page.EndModal(c.endWith);
        });
        // A result of 5 is returned to the caller, while -2 arrives as a CNavException with that
        // code.
        if (c.throws) {
            try {
                main.RunChildModal(&page);
                ADD_FAILURE() << "no exception";
            } catch (const CNavException& e) {
                EXPECT_EQ(e.m_nCode, c.expected);
            }
            // The page is a local object, so the stack has to be emptied before this round ends
            // and the page is destroyed.
            main.CloseAllChildren();
        } else {
            EXPECT_EQ(main.RunChildModal(&page), c.expected);
        }
        EXPECT_EQ(main.GetCurrentPage(), nullptr);
        EXPECT_EQ(main.GetStackSize(), 0);
    }
}

TEST_F(PageStack, HomeDuringAModalPageAndQuit)
{
    {
        TestPage page;
        // Going home from inside the run ends it with the same code -2 that EndModal(-2) gives in
        // ModalRuns.
        QTimer::singleShot(0, [&] { main.CloseAllChildren(); });
        try {
            main.RunChildModal(&page);
            ADD_FAILURE() << "no exception";
        } catch (const CNavException& e) {
            EXPECT_EQ(e.m_nCode, -2);
        }
        main.CloseAllChildren();
    }
    {
        TestPage page;
        QTimer::singleShot(0, [] { plat::PostQuitMessage(0); });
        try {
            main.RunChildModal(&page);
            ADD_FAILURE() << "no exception";
        } catch (const CNavException& e) {
            EXPECT_EQ(e.m_nCode, -3);
        }
        EXPECT_TRUE(plat::QuitRequested());
        // The quit request outlives the run that it ended, so it is taken back before more events
        // are handled and later tests start.
        plat::ResetQuit();
        QCoreApplication::processEvents();
        main.CloseAllChildren();
    }
}

TEST_F(PageStack, CommandsForPagesOnlyWhenOneIsOpen)
{
    // Notes the commands that reach the page and passes them on, so the page still handles them as
    // usual.
    struct CmdPage : TestPage {
        std::vector<UINT> cmds;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
        {
            if (msg == WM_COMMAND)
                cmds.push_back(UINT(w));
            return TestPage::WindowProc(msg, w, l);
        }
    };
    main.SendMessage(WM_COMMAND, 2020, 0); // no page: dropped
    auto* page = new CmdPage;
    ASSERT_TRUE(main.OpenChild(page, FALSE));
    for (UINT id : {2020u, 2026u, 2029u})
        main.SendMessage(WM_COMMAND, id, 0);
    // 2020 stands here once, so the one sent before the page was open was not kept for it. 2026
    // does not reach the page.
    EXPECT_EQ(page->cmds, (std::vector<UINT>{2020, 2029}));
    main.SendMessage(WM_COMMAND, 2011, 0); // back
    EXPECT_EQ(main.GetCurrentPage(), nullptr);
}

namespace {

// The colour wizard's three pages, each ending its modal run with the next
// answer of a script (or asking the program to quit, for 0).
std::vector<std::pair<std::string, int>> g_wizardScript;
std::vector<std::string> g_wizardVisits;

struct WizardPage : CChildWnd {
    const CPageClass* cls = nullptr;
    const CPageClass* GetPageClass() const override { return cls; }
    BOOL Create(PageHost* parent, int id, const QImage*) override { return CreateWnd(parent, id); }
    void OnActivate(BOOL isNew) override
    {
        // Only the first activation takes an answer; one more would use up the entry meant for the
        // next page.
        if (!isNew)
            return;
        g_wizardVisits.push_back(cls->name);
        // A page that is not next in the script answers -1 and leaves the script as it is. The run
        // cannot hang on it, and the lists then differ from what the test expects.
        int result = -1;
        if (!g_wizardScript.empty() && g_wizardScript.front().first == cls->name) {
            result = g_wizardScript.front().second;
            g_wizardScript.erase(g_wizardScript.begin());
        }
        // Posted, so that the run ends from the event loop after OnActivate has returned. With the
        // page as context, the timer is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this, result] {
            if (result == 0)
                plat::PostQuitMessage(0);
            else
                EndModal(result);
        });
    }
};

// Declared ahead because the table needs the function's address and the function needs the table.
// N must be the row's own index: MakeWizardPage<1> stands in row 1 and gives its page the class
// CChoiseChild.
template <int N> CChildWnd* MakeWizardPage();
const CPageClass kWizardClasses[] = {
    {"CProdChild", &MakeWizardPage<0>}, {"CChoiseChild", &MakeWizardPage<1>}, {"CColorChild", &MakeWizardPage<2>}};
template <int N> CChildWnd* MakeWizardPage()
{
    auto* page = new WizardPage;
    page->cls = &kWizardClasses[N];
    return page;
}

} // namespace

TEST_F(PageStack, TheColorWizardStepsBackAndLeaves)
{
    StandInPages pages(kWizardClasses);

    // Back from the choice goes to the product, back from the colour to the
    // choice; the last page's answer ends the wizard.
    g_wizardVisits.clear();
    // 1 steps forward and -1 back: product, choice, product again, choice, colour, choice again,
    // colour. Seven answers serve seven visits, so an unused answer shows in the check that the
    // script is empty.
    g_wizardScript = {{"CProdChild", 1},   {"CChoiseChild", -1}, {"CProdChild", 1}, {"CChoiseChild", 1},
                      {"CColorChild", -1}, {"CChoiseChild", 1},  {"CColorChild", 1}};
    // Returns only when the wizard has ended, so the visits can be compared at once.
    main.SendMessage(WM_COMMAND, 2033, 0);
    EXPECT_EQ(g_wizardVisits, (std::vector<std::string>{"CProdChild", "CChoiseChild", "CProdChild", "CChoiseChild",
                                                        "CColorChild", "CChoiseChild", "CColorChild"}));
    EXPECT_TRUE(g_wizardScript.empty());
    EXPECT_EQ(main.GetStackSize(), 0);

    // Leaving the product page abandons the wizard and goes home.
    g_wizardVisits.clear();
    g_wizardScript = {{"CProdChild", -1}};
    main.SendMessage(WM_COMMAND, 2033, 0);
    EXPECT_EQ(g_wizardVisits, (std::vector<std::string>{"CProdChild"}));
    EXPECT_EQ(main.GetStackSize(), 0);

    // A quit during the wizard ends it quietly when no other modal run is
    // there to unwind; the quit stays asked.
    g_wizardScript = {{"CProdChild", 0}};
    EXPECT_NO_THROW(main.SendMessage(WM_COMMAND, 2033, 0));
    EXPECT_TRUE(plat::QuitRequested());
    plat::ResetQuit();
    QCoreApplication::processEvents();
}

namespace {

// Pages that note what they were opened with.
std::vector<std::pair<std::string, PageArgs>> g_opened;

struct ArgsPage : CChildWnd {
    const CPageClass* cls = nullptr;
    const CPageClass* GetPageClass() const override { return cls; }
    BOOL Create(PageHost* parent, int id, const QImage*) override
    {
        // Noted in Create, so the arguments must be on the page before its window is made.
        g_opened.emplace_back(cls->name, Args());
        // A modal page has to end by itself, or the wizard's link would not return. A page opened
        // without a modal run stays until the test closes it.
        if (IsModal())
            QTimer::singleShot(0, this, [this] { EndModal(-1); });
        return CreateWnd(parent, id);
    }
};

// As with the wizard's pages, N must be the row of kArgsClasses in which the function stands.
template <int N> CChildWnd* MakeArgsPage();
const CPageClass kArgsClasses[] = {
    {"CManChild", &MakeArgsPage<0>},      {"CProdChild", &MakeArgsPage<1>},  {"CCanisterChild", &MakeArgsPage<2>},
    {"CChoiseChild", &MakeArgsPage<3>}, {"CColorChild", &MakeArgsPage<4>}};
template <int N> CChildWnd* MakeArgsPage()
{
    auto* page = new ArgsPage;
    page->cls = &kArgsClasses[N];
    return page;
}

} // namespace

TEST_F(PageStack, PagesAreOpenedWithTheirArguments)
{
    StandInPages pages(kArgsClasses);
    auto counter = Hooks().countColorantsOfGroup;
    // A failed ASSERT leaves the test early, so a destructor puts the hook back.
    struct Restore {
        decltype(counter) saved;
        ~Restore() { Hooks().countColorantsOfGroup = saved; }
    } restore{counter};
    // A count above zero for each group keeps the links from being treated as links to an empty
    // group.
    Hooks().countColorantsOfGroup = [](int) { return 4; };
    g_opened.clear();

    // The custom-formula page and the wizard's product page get the group.
    main.OnLink(&main, "OPT.MANUALE.PROD2");
    main.CloseAllChildren();
    main.OnLink(&main, "OPT.MANUALE.GROUP.WOOD");
    main.CloseAllChildren();
    main.OnLink(&main, "OPT.FORMULE.PROD3");
    QCoreApplication::processEvents();
    // The canister page from the configuration page, in its configuration mode.
    CChildWnd* config = CreatePageByName("CConfigChild");
    ASSERT_TRUE(config);
    ASSERT_TRUE(main.OpenChild(config, FALSE));
    config->SendMessage(WM_COMMAND, 3101, 0);

    // Two custom-formula pages, the wizard's product page and the canister page. The configuration
    // page is the program's own and leaves no record.
    ASSERT_EQ(g_opened.size(), 4u);
    EXPECT_EQ(g_opened[0].first, "CManChild");
    EXPECT_EQ(g_opened[0].second.GetInt("group"), 2);
    // A group given by name has no number: "group" is -1 and the name goes in "groupName".
    EXPECT_EQ(g_opened[1].second.GetInt("group"), -1);
    EXPECT_EQ(g_opened[1].second.Get("groupName"), "WOOD");
    EXPECT_EQ(g_opened[2].first, "CProdChild");
    EXPECT_EQ(g_opened[2].second.GetInt("group"), 3);
    EXPECT_EQ(g_opened[3].first, "CCanisterChild");
    EXPECT_EQ(g_opened[3].second.Get("mode"), "config");

    // Going back to a page made again gives it the same arguments.
    main.CloseAllChildren();
    main.OnLink(&main, "OPT.MANUALE.PROD2");
    // TRUE destroys the custom-formula page below, so going back has to make it again.
    ASSERT_TRUE(main.OpenChild(CreatePageByName("CConfigChild"), TRUE));
    main.CloseChild(TRUE, FALSE);
    // The four records from before, one for the link and one for the page made again.
    ASSERT_EQ(g_opened.size(), 6u);
    EXPECT_EQ(g_opened[5].first, "CManChild");
    EXPECT_EQ(g_opened[5].second.GetInt("group"), 2);
    main.CloseAllChildren();
}
