// The custom formula pages on a copy of the demo installation: the menu's
// commands, the list's import of waiting files, filters, order, delete,
// copy and export.
#include "tessora/screens/ColorWindowSeam.h"
#include "tessora/screens/ManChild.h"
#include "tessora/screens/ManListChild.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/screens/tests/FormulasTestEnv.h"
#include "tessora/widgets/ColorListCtrl.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QComboBox>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Holds at most one list page at a time over the demo installation; tests reach it through
// OpenList or the list member.
class CustomPagesTest : public DemoInstallation {
protected:
    bool WithCustomFiles() const override { return true; }
    void TearDown() override
    {
        // The page was created with a pointer to the fixture's host, so it has to go before the
        // base class takes the installation down.
        list.reset();
        DemoInstallation::TearDown();
    }
    // Activating with TRUE is the step that takes in waiting files, so creating the page alone is
    // not enough. The new page is built before the assignment frees the old one; tests that need
    // the old page closed first reset list themselves. The function returns a reference, which
    // rules out ASSERT here.
    CManListChild& OpenList(int mode)
    {
        list = std::make_unique<CManListChild>();
        list->SetArgs(PageArgs().Set("group", -1).Set("mode", mode));
        EXPECT_TRUE(list->Create(&host, 2000, nullptr));
        list->OnActivate(TRUE);
        return *list;
    }
    // Reads column 1 in display order, so a comparison covers the filter and the sorting together.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (int i = 0; i < list->List()->GetItemCount(); ++i)
            codes.push_back(list->List()->GetItemText(i, 1));
        return codes;
    }
    std::unique_ptr<CManListChild> list;
};

} // namespace

TEST_F(CustomPagesTest, TheMenuPageFollowsTheGroupsNumberOrName)
{
    const std::string folder = app->m_strBacksDir + app->m_strLanguage;
    fs::create_directories(folder);
    std::ofstream(folder + "MANUAL7.HTM") << "<html></html>";
    std::ofstream(folder + "MANUAL_OLVARO.HTM") << "<html></html>";
    struct Case {
        int group;
        const char* name;
        const char* page;
    };
    // The number wins when both files exist, as for 7. The name counts only when the group is -1:
    // group 8 has no file of its own and gets the plain page although OLVARO has one. A name with
    // a path in it gets the plain page too.
    for (const Case& c :
         {Case{7, "OLVARO", "MANUAL7.HTM"}, Case{-1, "OLVARO", "MANUAL_OLVARO.HTM"}, Case{8, "OLVARO", "MANUAL.HTM"},
          Case{-1, "OTHER", "MANUAL.HTM"}, Case{-1, "", "MANUAL.HTM"}, Case{-1, "../OLVARO", "MANUAL.HTM"}}) {
        CManChild menu;
        menu.SetArgs(PageArgs().Set("group", c.group).Set("groupName", c.name));
        EXPECT_EQ(menu.MenuPageName(), c.page) << c.group << " " << c.name;
    }
}

TEST_F(CustomPagesTest, MenuCommandsOpenTheListAndNewFormulas)
{
    CManChild menu;
    menu.SetArgs(PageArgs().Set("group", 1));
    ASSERT_TRUE(menu.Create(&host, 2000, nullptr));
    menu.OnCommand(2604);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].first, "CManListChild");
    // The list receives the command's number as its mode, so one page class serves the different
    // menu entries.
    EXPECT_EQ(host.opened[0].second.GetInt("mode"), 2604);
    EXPECT_EQ(host.opened[0].second.GetInt("group"), 1);

    // A new formula reaches the colour window with the profile's units.
    ColorWindowRequest seen;
    // Catches the request in place of a colour window. The lambda refers to a local variable, so
    // the previous opener is put back right after the command.
    auto prev = SetColorWindowOpener([&](PageHost*, const ColorWindowRequest& r) {
        seen = r;
        return true;
    });
    // Written after the menu page was created: the command must read the profile when it runs, not
    // keep values from an earlier time.
    WritePrivateProfileString("Options", "DefCan", "2500", app->m_strProfile.c_str());
    WritePrivateProfileString("Options", "UnitN", "0,5", app->m_strProfile.c_str());
    menu.OnCommand(2600);
    SetColorWindowOpener(prev);
    EXPECT_EQ(seen.group, 1);
    EXPECT_EQ(seen.id, 0);
    EXPECT_EQ(seen.formula.m_Color.BaseQuantity, 2500u);
    EXPECT_DOUBLE_EQ(seen.formula.m_dUnit, 0.5);
    // The pack text is made from the can size, 2500 thousandths being 2.5 L.
    EXPECT_EQ(seen.formula.m_strPack, "2.5 L");
    EXPECT_EQ(seen.formula.m_nProduct, -1);
    EXPECT_FALSE(seen.formula.m_strDate.empty());
}

TEST_F(CustomPagesTest, FirstActivationImportsTheWaitingFiles)
{
    CManListChild& l = OpenList(2601);
    std::string custom = app->GetCustomDir(-1);
    // A file that cannot be read as a formula stays in the folder, while one taken in is removed
    // from it.
    EXPECT_TRUE(fs::exists(plat::FindPath(custom + "OLD_SHOP_FORMAT.TXT")));
    EXPECT_FALSE(fs::exists(plat::FindPath(custom + "INTMATT_SUNNY_HALL.TXT")));
    ASSERT_EQ(l.List()->GetItemCount(), 3);
    // Sorted by product, ascending.
    EXPECT_EQ(l.List()->GetItemText(0, 0), "Exterior acrylic masonry paint");

    // Filters: customer Rossi, then the tin 2.5 L as well.
    QComboBox* customer = l.Filter(3);
    customer->setCurrentIndex(customer->findText("Rossi"));
    // Filters add up: Rossi alone leaves two formulas, and Rossi with 2.5 L leaves one.
    l.UpdateList(false);
    EXPECT_EQ(l.List()->GetItemCount(), 2);
    QComboBox* tin = l.Filter(2);
    // Sorted as text, 10 L would come before 2.5 L. Index 0 is taken by an entry ahead of the
    // sizes.
    EXPECT_EQ(tin->itemText(1), "1 L"); // by number: 1, 2.5, 10
    EXPECT_EQ(tin->itemText(3), "10 L");
    tin->setCurrentIndex(tin->findText("2.5 L"));
    l.UpdateList(false);
    EXPECT_EQ(Codes(), std::vector<std::string>{"SUNNY HALL"});

    // Coming back in open mode keeps filters and selection.
    l.List()->SelectItem(0);
    l.OnActivate(FALSE);
    EXPECT_EQ(Codes(), std::vector<std::string>{"SUNNY HALL"});
    EXPECT_EQ(l.List()->GetSelectedItem(), 0);
}

// Formula files waiting while the custom formula database cannot be
// written (another program holds it): the operator is told, once, and the
// files stay for the next time the list is opened.
TEST_F(CustomPagesTest, ATakeInThatCannotWriteIsSaidAndKeepsItsFiles)
{
    const std::string custom = plat::FindPath(app->GetCustomDir(-1));
    // The first opening removes the file once it is imported, so a copy is set aside to wait under
    // a new name later.
    fs::copy_file(custom + "INTMATT_SUNNY_HALL.TXT", dir + "waiting.txt");
    OpenList(2601);
    ASSERT_EQ(list->List()->GetItemCount(), 3);
    list.reset();
    fs::copy_file(dir + "waiting.txt", custom + "NEW_ONE.TXT");

    dao::CDaoDatabase other;
    other.Open(custom + "Custom.mdb");
    // This takes SQLite's write lock but leaves reading possible, so the page can still show its
    // three formulas while the import fails.
    other.Execute("BEGIN IMMEDIATE"); // others may read, not write
    plat::ScriptedPrompts prompts;
    OpenList(2601);
    // The lock is given up before the checks, so that a failed one does not leave it held.
    other.Execute("ROLLBACK");
    EXPECT_TRUE(fs::exists(custom + "NEW_ONE.TXT"));
    EXPECT_EQ(list->List()->GetItemCount(), 3);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("could not be taken in"), std::string::npos) << prompts.Asked()[0].text;
    EXPECT_NE(prompts.Asked()[0].text.find("Custom.mdb"), std::string::npos) << prompts.Asked()[0].text;

    // Free again: the next opening takes the file in.
    list.reset();
    OpenList(2601);
    EXPECT_FALSE(fs::exists(custom + "NEW_ONE.TXT"));
    EXPECT_EQ(list->List()->GetItemCount(), 4);
    // The count is still 1, so the successful opening added no message of its own.
    EXPECT_EQ(prompts.Asked().size(), 1u);
}

TEST_F(CustomPagesTest, DeleteCopyAndExport)
{
    CManListChild& l = OpenList(2602);
    ASSERT_EQ(l.List()->GetItemCount(), 3);
    l.List()->SelectItem(0);
    {
        // The driver answers the question with Cancel and lives only in this block, so the next
        // deletion can be given a different answer.
        FillDialogDriver d(nullptr, IDCANCEL);
        l.OnCommand(2701);
        EXPECT_EQ(d.messages.size(), 1u);
    }
    EXPECT_EQ(l.List()->GetItemCount(), 3);
    l.OnCommand(2706); // every row
    {
        FillDialogDriver d(nullptr, IDOK);
        l.OnCommand(2701);
    }
    EXPECT_EQ(l.List()->GetItemCount(), 0);
    // Deleting a formula must also remove its colorant rows, or they would stay in the table with
    // nothing pointing to them.
    EXPECT_EQ(l.Database()->QueryValue("SELECT count(*) FROM Dyes").m_l, 0);
    list.reset();

    // The bad file stays; a good file put back is imported on the next list.
    fs::copy(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/CUSTOM/INTMATT_MISTY_BLUE.TXT",
             plat::FindPath(app->GetCustomDir(-1)));
    CManListChild& c = OpenList(2603);
    ASSERT_EQ(c.List()->GetItemCount(), 1);
    c.List()->SelectItem(0);
    {
        FillDialogDriver d(nullptr, IDOK);
        c.OnCommand(2702);
    }
    // The copy is added as a formula of its own, with the same product and code; the export below
    // depends on having such a pair.
    EXPECT_EQ(c.List()->GetItemCount(), 2);
    list.reset();

    CManListChild& e = OpenList(2604);
    e.OnCommand(2706);
    std::string out = dir + "EXPORT/";
    // An old folder in the target shows that the export clears what was there before it writes.
    fs::create_directories(out + "stale");
    {
        FillDialogDriver d(nullptr, IDOK);
        EXPECT_TRUE(e.ExportTo(out));
    }
    EXPECT_FALSE(fs::exists(out + "stale"));
    EXPECT_TRUE(fs::exists(out + "TESSORA.1"));
    EXPECT_TRUE(fs::exists(out + "CUSTOM/Interior_matt_emulsion_MISTY_BLUE.TXT"));
    // Both formulas lead to the same file name, so the second gets a number instead of overwriting
    // the first.
    EXPECT_TRUE(fs::exists(out + "CUSTOM/Interior_matt_emulsion_MISTY_BLUE(2).TXT"));
    CFormulaRec back;
    // Reading the file back proves that the export can be imported again with its colorants.
    ASSERT_TRUE(back.ReadCustomFile(out + "CUSTOM/Interior_matt_emulsion_MISTY_BLUE.TXT"));
    EXPECT_EQ(RecText(back.m_Color.Dye[0]), "BU");
    char remembered[512] = {};
    GetPrivateProfileString("Directories", "ManualUpdate", "", remembered, sizeof remembered,
                            app->m_strIniFile.c_str());
    // The export folder is remembered in the ini file.
    EXPECT_EQ(std::string(remembered), out);
}

TEST_F(CustomPagesTest, PickingOffersChooseAndLongListsShowTheirProgress)
{
    CManListChild& l = OpenList(2607);
    EXPECT_EQ(host.commands[2028], TRUE);

    std::vector<int> opened;
    // Only calls with what equal to 0 are noted; they open a progress display and carry its range.
    // The hook refers to a local vector and is therefore cleared at the end of the test.
    app->m_Hooks.progressWait = [&](int what, int value) {
        if (what == 0)
            opened.push_back(value);
    };
    // Fill the database to 1,000 formulas, then one more.
    auto fillTo = [&](int total) {
        dao::CDaoDatabase db;
        db.Open(plat::FindPath(app->GetCustomDir(-1) + "Custom.mdb"));
        long now = db.QueryValue("SELECT count(*) FROM Formula").m_l;
        // Adds as many bare formulas as are missing from the total. The recursion starts with one
        // row in any case, so the total must be above the present count.
        db.Execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                   "INSERT INTO Formula (Version, Product) SELECT 2, 'Filler' FROM n",
                   {dao::COleVariant::FromLong(total - now)});
        db.Close();
    };
    fillTo(1000);
    l.UpdateCombo(true);
    // Exactly 1000 formulas still load without a progress display; 1001 is the first count that
    // shows one.
    EXPECT_TRUE(opened.empty());
    fillTo(1001);
    l.UpdateCombo(true);
    ASSERT_EQ(opened.size(), 1u);
    // The range allows five steps for each formula, 5005 here.
    EXPECT_EQ(opened[0], 5 * 1001);
    app->m_Hooks.progressWait = nullptr;
}
