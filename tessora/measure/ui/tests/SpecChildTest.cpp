// The stored measurements page offscreen on a real Measure.mdb: the search
// taken literally, the batch-pick order, deleting one or all (password,
// a database that refuses), measuring through the measuring page by name,
// and the picker's result.
#include "tessora/measure/ui/SpecChild.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ColorRec.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/Measure.h"
#include "tessora/core/Settings.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/testing/DemoTexts.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/password.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Records the pages run modally and answers each with `modalResult`, or
// throws a navigation exception with `navCode` when that is not 0.
class ModalHost : public StubPageHost {
public:
    // The page is neither created nor shown here; only its class name is kept. A test chooses the
    // outcome beforehand through modalResult and navCode.
    int RunChildModal(CChildWnd* page) override
    {
        // Recorded before the throw, so a run that ends in a navigation exception still counts in
        // `modal`.
        modal.push_back(page ? page->GetPageClass()->name : "");
        if (navCode)
            throw CNavException(navCode);
        return modalResult;
    }
    std::vector<std::string> modal;
    int modalResult = 0;
    int navCode = 0;
};

// Stands in for the measuring page where it is not part of this program.
class StandInMeasChild : public CChildWnd {
public:
    const CPageClass* GetPageClass() const override { return &s_class; }
    // Creation is refused, which does no harm because ModalHost asks the page only for its class.
    BOOL Create(PageHost*, int, const QImage*) override { return FALSE; }
    static const CPageClass s_class;
};
// Registered under the same name constant that the test looks up, so a search by name finds this
// class when no other has it.
const CPageClass StandInMeasChild::s_class = {measpages::kMeasChild,
                                              []() -> CChildWnd* { return new StandInMeasChild; }};

// Each test gets a fresh folder with an empty Measure.mdb, the demo texts and an app object that
// shares the database. Tests add rows with Add, then call Open to build the page over them, and
// read the list back through Column.
class SpecChildTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they must be
        // static. An instance made earlier is used again, since Qt allows only one.
        static int argc = 1;
        static char name[] = "measrec_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        // The switch is static and outlives the test, so its old value is kept here and put back
        // in TearDown.
        webWas = CWebWnd::s_webEnabled;
        CWebWnd::s_webEnabled = false;
        namespace fs = std::filesystem;
        const std::string demo = std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/";
        fs::create_directories(dir / "DATABASE/En");
        fs::create_directories(dir / "DATABASE/CUSTOM");
        fs::copy_file(demo + "DATABASE/En/TESSORA.DAT", dir / "DATABASE/En/TESSORA.DAT");
        dir.Write("TESSORA.INI", "[Options]\r\n");
        // Drops what was cached of an earlier test's settings, so that the file just written is
        // the one read.
        plat::ProfileFlushCache();
        app.SetWorkDir(dir.Path());
        app.m_strDatabaseDir = dir / "DATABASE/";
        app.m_strLanguage = "En/";
        ASSERT_TRUE(app.LoadTexts());
        db = std::make_shared<CDaoDatabaseEx>();
        db->m_strPath = dir / "DATABASE/CUSTOM/Measure.mdb";
        db->m_strErrorLog = dir / "dbExErrors.log";
        dao::CDaoDatabase::Create(db->m_strPath, MeasureTables());
        ASSERT_TRUE(db->Open());
        // The page is not handed the database by the tests; app and fixture share this one object,
        // so closing or reopening db changes what the page works on.
        app.m_pMeasureDb = db;
    }
    void TearDown() override
    {
        // The page goes first, while the database it was working on is still open.
        page.reset();
        db->Close();
        CWebWnd::s_webEnabled = webWas;
        plat::ProfileFlushCache();
    }
    // Writes a measurement without a curve and returns the id that Write gave it. It uses EXPECT
    // because ASSERT does not compile in a function that returns a value.
    long Add(const char* desc, double L, double a = 0, double b = 0, long type = 0)
    {
        CMeasure m;
        m.Type = type;
        m.Desc = desc;
        m.LabL = L;
        m.Laba = a;
        m.Labb = b;
        EXPECT_TRUE(m.Write(db.get()));
        return m.IdMeas;
    }
    // Type, batch mode and reference colour must be set before Create, which already fills the
    // list from them. A second call replaces the page of the first, as the delete-all cases do.
    CSpecChild* Open(int type = 0, int batch = 0, LabValue ref = {0, 0, 0})
    {
        page = std::make_unique<CSpecChild>();
        page->m_nType = type;
        page->m_nBatchPick = batch;
        page->m_RefLab = ref;
        EXPECT_TRUE(page->Create(&host, 2003, nullptr));
        return page.get();
    }
    // Column `col` of every line, top to bottom.
    std::vector<std::string> Column(int col)
    {
        std::vector<std::string> out;
        for (int i = 0; i < page->List()->GetItemCount(); ++i)
            out.push_back(page->List()->GetItemText(i, col));
        return out;
    }
    // Goes through the search button's command rather than calling OnSearch, so the command's
    // routing is tested too. It returns the descriptions, which are in column 2.
    std::vector<std::string> Search(const std::string& text)
    {
        page->SearchBox()->setText(QString::fromLatin1(text.c_str()));
        page->SendMessage(WM_COMMAND, 3806, 0);
        return Column(2);
    }
    long Count() { return db->QueryValue("SELECT count(*) FROM Measures").m_l; }

    // Members are destroyed in reverse order: the page before its host, database and app, and the
    // folder last, when nothing uses its files any more.
    plat::test::TempDir dir;
    CTessoraApp app;
    std::shared_ptr<CDaoDatabaseEx> db;
    ModalHost host;
    std::unique_ptr<CSpecChild> page;
    bool webWas = true;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(SpecChildTest, ListsOneTypeNewestFirstWithItsControls)
{
    const long a = Add("First", 50), b = Add("Second", 60);
    Add("A sample", 70, 0, 0, 1);
    Open();
    EXPECT_EQ(Column(2), (Lines{"Second", "First"}));
    EXPECT_EQ(Column(0), (Lines{std::to_string(b), std::to_string(a)}));
    // Each line carries its measurement's id as item data, which ties a line to its row whatever
    // the sorting.
    EXPECT_EQ(page->List()->GetItemData(0), LPARAM(b));
    // Four columns in the normal list; batch picking adds a fifth for the difference.
    EXPECT_EQ(page->List()->GetColumnCount(), 4);
    EXPECT_EQ(page->TypeList()->itemText(0).toStdString(), app.GetText(504));
    EXPECT_EQ(page->TypeList()->itemText(1).toStdString(), app.GetText(362));
    for (int id : {3801, 3803, 3804, 3806, 3808}) {
        ASSERT_TRUE(page->Button(id)) << id;
        EXPECT_FALSE(page->Button(id)->GetWindowText().empty()) << id;
    }

    // The index in the type list is the type itself: 0 for the first entry, 1 for samples.
    page->TypeList()->setCurrentIndex(1);
    page->OnTypeChanged();
    EXPECT_EQ(page->m_nType, 1);
    EXPECT_EQ(Column(2), (Lines{"A sample"}));
}

TEST_F(SpecChildTest, SearchMatchesQuotesAndWildcardsLiterally)
{
    for (const char* d : {"Wall \"blue\"", "O'Neil door", "50% grey", "50 grey", "a_b", "axb", "back\\slash", "plain"})
        Add(d, 50);
    Open();
    // Results are newest first, so "GREY" gives "50 grey" before "50% grey", which was added
    // earlier, and also shows that case is ignored. Read as wildcards, "%" would find all eight
    // rows and "_" would find "axb" too. The empty text lists everything.
    struct Case {
        const char* text;
        Lines found;
    } cases[] = {
        {"\"", {"Wall \"blue\""}},
        {"'", {"O'Neil door"}},
        {"%", {"50% grey"}},
        {"_", {"a_b"}},
        {"\\", {"back\\slash"}},
        {"GREY", {"50 grey", "50% grey"}},
        {"'; DELETE FROM Measures; --", {}},
        {"", {"plain", "back\\slash", "axb", "a_b", "50 grey", "50% grey", "O'Neil door", "Wall \"blue\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.text), c.found) << c.text;
    // All eight rows are still there, so the text with DELETE in it was only searched for and not
    // run.
    EXPECT_EQ(Count(), 8);
}

TEST_F(SpecChildTest, BatchPickOrdersByDifferenceAndTiesKeepArrivalOrder)
{
    // Read newest first: e, d, c, b, a.
    Add("a", 53);        // 3.00
    Add("b", 50);        // 0.00
    Add("c", 51);        // 1.00
    Add("d", 50, 0, -1); // 1.00
    Add("e", 50, 3);     // 3.00
    Open(0, 1, LabValue{50, 0, 0});
    EXPECT_EQ(page->List()->GetColumnCount(), 5);
    // Equal differences stay in the order read, which is newest first: d was read before c, both
    // at 1.00, and e before a, both at 3.00. A sort that is not stable could swap them.
    EXPECT_EQ(Column(2), (Lines{"b", "d", "c", "e", "a"}));
    EXPECT_EQ(Column(4), (Lines{"0.00", "1.00", "1.00", "3.00", "3.00"}));
}

TEST_F(SpecChildTest, DeleteOneSelectedOrBeep)
{
    const long a = Add("a", 50);
    Add("b", 50);
    Open();
    plat::ScriptedPrompts prompts;
    // With no line selected the command only beeps, and both rows stay.
    page->SendMessage(WM_COMMAND, 3801, 0);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
    EXPECT_EQ(Count(), 2);

    page->List()->SelectItem(1);
    page->SendMessage(WM_COMMAND, 3801, 0);
    EXPECT_EQ(Column(2), (Lines{"b"}));
    EXPECT_EQ(db->QueryValue("SELECT count(*) FROM Measures WHERE IdMeas=?", {dao::COleVariant::FromLong(a)}).m_l, 0);
}

TEST_F(SpecChildTest, DeleteAllAsksAndShowsWhatTheDatabaseHolds)
{
    // `left` is the number of type 0 rows listed afterwards, and `asked` counts every prompt,
    // including the message about a failure. `answers` are used in order: the confirmation first,
    // then the password dialog.
    struct Case {
        const char* name;
        const char* password; // [Options] Password, in the clear or hashed
        std::vector<int> answers;
        bool readOnly;
        long left;
        size_t asked;
        bool passwordAsked;
        bool failureShown;
    } cases[] = {
        {"no password: confirmation only", "", {IDOK}, false, 0, 1, false, false},
        {"confirmation cancelled", "", {IDCANCEL}, false, 2, 1, false, false},
        {"password given", "secret", {IDOK, IDOK}, false, 0, 2, true, false},
        {"password refused", "secret", {IDOK, IDCANCEL}, false, 2, 2, true, false},
        {"database refuses the delete", "", {IDOK}, true, 2, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened at the start of each case, because the one before may have left the database
        // read-only, and the rows below have to be written.
        db->Open();
        db->Execute("DELETE FROM Measures");
        Add("a", 50);
        Add("b", 50);
        Add("sample", 50, 0, 0, 1);
        dir.Write("TESSORA.INI", std::string("[Options]\r\nPassword=") + c.password + "\r\n");
        plat::ProfileFlushCache();
        // Switched to read-only only after the rows are in, so that the page's delete is what
        // fails.
        if (c.readOnly)
            db->Open(TRUE);
        Open();
        plat::ScriptedPrompts prompts(c.answers);
        page->SendMessage(WM_COMMAND, 3803, 0);
        // ASSERT rather than EXPECT, because the lines below index into the prompts.
        ASSERT_EQ(prompts.Asked().size(), c.asked);
        EXPECT_EQ(prompts.Asked()[0].text, app.GetText(360));
        EXPECT_EQ(prompts.Asked()[0].caption, app.GetText(359));
        // MB_DEFBUTTON2 makes Cancel the default, so a careless Enter deletes nothing.
        EXPECT_EQ(prompts.Asked()[0].style, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        EXPECT_EQ(c.passwordAsked, c.asked > 1 && prompts.Asked()[1].dialog == "CPasswordDlg");
        EXPECT_EQ(c.failureShown, c.asked > 1 && prompts.Asked()[1].text == app.GetText(361));
        // After a refused delete the list must still show both rows, not an empty list that the
        // database contradicts.
        EXPECT_EQ(page->List()->GetItemCount(), c.left);
        // Deleting all concerns only the type on show; the sample survives every case.
        EXPECT_EQ(db->QueryValue("SELECT count(*) FROM Measures WHERE Type=1").m_l, 1);
        // This includes the case where the password dialog is cancelled, so hashing does not
        // depend on the deletion going ahead.
        if (c.passwordAsked) { // a password found in the clear is kept hashed from then on
            char stored[256] = {};
            GetPrivateProfileString("Options", "Password", "", stored, sizeof stored, app.m_strIniFile.c_str());
            EXPECT_TRUE(plat::IsPasswordHash(stored)) << stored;
        }
    }
}

TEST_F(SpecChildTest, ChooseEndsTheModalRunWithTheLinesId)
{
    const long a = Add("a", 50);
    Add("b", 50);
    Open();
    // Until SetModal is called, a double click on a valid line leaves the result at 0.
    page->OnListDblClk(1); // opened normally: nothing
    EXPECT_EQ(page->GetModalResult(), 0);

    page->SendMessage(WM_COMMAND, 2028, 0); // nothing selected
    EXPECT_EQ(page->GetModalResult(), -1);
    page->SetModal();
    // The list has two lines, so 7 is out of range, and the earlier -1 has to stay.
    page->OnListDblClk(7); // no such line
    EXPECT_EQ(page->GetModalResult(), -1);
    page->List()->SelectItem(1);
    page->OnListDblClk(1);
    EXPECT_EQ(page->GetModalResult(), int(a));
}

TEST_F(SpecChildTest, MeasureRunsTheMeasuringPageByNameAndRefills)
{
    const bool standIn = !FindPageClass(measpages::kMeasChild);
    if (standIn)
        RegisterPageClass(&StandInMeasChild::s_class);
    Open(1);
    // Written after the page has filled its list, so it can only appear if the page reads the
    // database again.
    Add("taken meanwhile", 50, 0, 0, 1);
    plat::ScriptedPrompts prompts;
    // A result of -1 brings up one message, text 332, and the list is refilled all the same. With
    // 0 the count of prompts stays at one.
    host.modalResult = -1;
    page->SendMessage(WM_COMMAND, 3804, 0);
    EXPECT_EQ(host.modal, (Lines{"CMeasChild"}));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, app.GetText(332));
    EXPECT_EQ(Column(2), (Lines{"taken meanwhile"}));
    host.modalResult = 0;
    page->SendMessage(WM_COMMAND, 3804, 0);
    EXPECT_EQ(prompts.Asked().size(), 1u);
    if (standIn)
        UnregisterPageClass(&StandInMeasChild::s_class);
}

TEST_F(SpecChildTest, BadRowsAndAClosedDatabaseLeaveAListAndAWayOut)
{
    Add("good", 50);
    // NULL fields are allowed: the row is listed with an empty description. In the next row the
    // text 'x' stands in the numeric LabL, which drops that row alone and not the ones after it.
    db->Execute("INSERT INTO Measures (IdMeas, Type, \"Desc\", LabL) VALUES (900, 0, NULL, NULL)");
    db->Execute("INSERT INTO Measures (IdMeas, Type, \"Desc\", LabL) VALUES (901, 0, 'text in a number', 'x')");
    Open();
    EXPECT_EQ(Column(2), (Lines{"", "good"})); // the unreadable row is left out
    db->Close();
    // With the database closed, a search must end in an empty list and a delete in message 361,
    // neither in an exception.
    page->OnSearch();
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    plat::ScriptedPrompts prompts;
    page->OnDeleteAll();
    EXPECT_EQ(prompts.Asked().back().text, app.GetText(361));
}

// Code and name are joined with a dash, unless the name is empty or repeats the code in other
// letter case; then the code stands alone.
TEST(SpecChildDesc, ColorDescription)
{
    EXPECT_EQ(CSpecChild::ColorDesc("RAL 1000", "Green beige"), "RAL 1000 - Green beige");
    EXPECT_EQ(CSpecChild::ColorDesc("Ivory", "IVORY"), "Ivory");
    EXPECT_EQ(CSpecChild::ColorDesc("A12", ""), "A12");
}

TEST(SpecChildTexts, EveryTextThePageUsesInBothLanguages)
{
    // Missing returns the texts it could not find, so an empty list means that all are there. A
    // new text number used by the page belongs in this list.
    EXPECT_EQ(demotexts::Missing({63, 64, 144, 150, 180, 191, 332, 359, 360, 361, 362, 364, 373, 504}),
              std::vector<std::string>{});
}

TEST_F(SpecChildTest, AddFromAColorCardStoresItsSpectreFirst)
{
    const std::string demo = std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/BIN/COLORS/";
    for (const char* f : {"CLASSIC.BIN", "CLASSIC.idx"})
        std::filesystem::copy_file(demo + f, dir / f);
    const std::string archive = dir / "CLASSIC.BIN";
    ARCHIVE* ar = ArchiveOpen(archive);
    ASSERT_TRUE(ar);
    // The loop has no body: it stops with rec holding the first colour that has the extra flag.
    // The ASSERT after closing tells a find from the end of the archive.
    COLORREC rec{};
    while (ArchiveReadNext(ar, &rec) && !(rec.Flags & COLORREC_FLAG_EXTRA)) {
    }
    ArchiveClose(ar);
    ASSERT_TRUE(rec.Flags & COLORREC_FLAG_EXTRA);
    Add("older", 50);
    Open();

    // The picker: nothing chosen, the operator gone home, a choice without
    // an archive: nothing stored.
    plat::ScriptedPrompts prompts;
    // The second round throws a navigation exception out of the picker. The page has to catch it,
    // or it would leave SendMessage and fail the test.
    for (auto [result, nav] : {std::pair{1, 0}, std::pair{0, -2}, std::pair{0, 0}}) {
        host.modalResult = result;
        host.navCode = nav;
        page->SendMessage(WM_COMMAND, 3808, 0);
    }
    host.navCode = 0;
    EXPECT_EQ(host.modal, (Lines{"CChoiseChild", "CChoiseChild", "CChoiseChild"}));
    COLORREC unknown = rec;
    SetRecText(unknown.Code, "NO SUCH CODE");
    // The colour is looked up in the archive by its code, so a code that is not there gives false
    // and stores nothing, even though the rest of the record is valid.
    EXPECT_FALSE(page->AddColor(archive, unknown));
    EXPECT_EQ(Count(), 1);

    ASSERT_TRUE(page->AddColor(archive, rec));
    ASSERT_EQ(Count(), 2);
    const std::string desc = CSpecChild::ColorDesc(RecText(rec.Code), RecText(rec.Name));
    EXPECT_EQ(Column(2), (Lines{desc, "older"}));
    // The new row is both on top and selected, so the operator sees what was just added.
    EXPECT_EQ(page->List()->GetSelectedItem(), 0);
    CMeasure stored;
    // Read back from the database by the line's id, so the checks below concern what was stored
    // and not what the page holds.
    ASSERT_TRUE(stored.Read(db.get(), long(page->List()->GetItemData(0)), TRUE));
    EXPECT_EQ(stored.m_nFirst, 400);
    EXPECT_EQ(stored.m_nLast, 700);
    // From 400 to 700 in steps of 10 makes 300 / 10 + 1 = 31 values, both ends included.
    EXPECT_EQ(stored.m_Values.size(), 31u);
    EXPECT_NEAR(stored.LabL, rec.Lab[0], 1.0);
    // Covers the whole test: neither the abandoned picks, nor the unknown code, nor the successful
    // add may raise a prompt.
    EXPECT_TRUE(prompts.Asked().empty());
}
