// The product and colorant pages, their editors and the conversion page,
// opened by class name and driven as a technician would, with questions
// answered by script; what they write is read back by the main program.
#include "tessadmin/DataListPage.h"
#include "tessadmin/Installation.h"
#include "tessadmin/KitChroma.h"
#include "tessadmin/KitFileChooser.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/Regional.h"
#include "tessadmin/frmColbaseProp.h"
#include "tessadmin/frmConversion.h"
#include "tessadmin/frmProdProp.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/JetFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

using namespace modMain;
namespace fs = std::filesystem;

namespace {

// Builds one PROD.DAT record of 28 tab-separated columns: code in 1, description in 3, flags in 4,
// a single size of 1 in 5, group in 20 and trademark OLV in 28. The numbers in field names such as
// Flags4, Group20 and Trademark28 are these columns, counted from 1.
std::string ProdLine(const std::string& code, const std::string& descr, const std::string& group,
                     const std::string& flags = "")
{
    std::string line = code + "\t\t" + descr + "\t" + flags + "\t1";
    // Fourteen tabs leave columns 6 to 19 empty, so the next tab puts the group in column 20. One
    // tab more or less would shift the group and all that follows it.
    for (int i = 6; i <= 19; ++i)
        line += "\t";
    return line + "\t" + group + "\tL\t31.2\t192\t" + code + ".TXT\t\t\t\tOLV";
}

// Gives each test its own QApplication and a work folder with four products and two colorants. The
// pages run in this process, so a test can press their buttons, look at kitdata and then read the
// files they wrote.
class ProductWindows : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv, so these members must stand before app and
    // outlive it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QApplication app{argc, argv};
    KitFixture f;

    void SetUp() override
    {
        // The tests recognise a message by its text number: text 124 comes back as E124. The
        // highest one they expect is 604, so the table has to reach that far.
        Put(f.dir, "work/TessAdmin/TESSADMIN.DAT", TextTable(700));
        SetLanguage(1033);
        // A1 and A2 share group 0 but are split by B1, so the tree order differs from the file
        // order. Z9 names group 7, which does not exist: it has no node in the tree and must still
        // survive a save.
        f.WriteWork("DATABASE/PROD.DAT", "MY\tHEADER\r\n" + ProdLine("A1", "Alpha", "0") + "\r\n" +
                                             ProdLine("B1", "Beta", "2") + "\r\n" + ProdLine("A2", "Alpha two", "0") +
                                             "\r\n" + ProdLine("Z9", "No group", "7") + "\r\n");
        // Lab is stored in hundredths, so 5234 and -1203 stand for 52.34 and -12.03. The flags wP
        // pair a lower-case white mark with a second letter that edits must keep.
        f.WriteWork("DATABASE/En/COLBASE.DAT", "COLHEAD\r\nTW\tWhite\t5234\t-1203\t850\twP\t2050\t0\tPL\r\n"
                                               "BK\tBlack\t1000\t0\t0\t\t1200\t2\t\r\n");
        ASSERT_TRUE(LoadInstallation());
        SetChromaLibrary(TESSADMIN_CHROMA_LIBRARY);
        regional::SetDecimalSeparator('.');
    }
    void TearDown() override
    {
        // A window may be owned by another one in this list, and a direct delete would then hit it
        // twice. deleteLater copes with that, but no event loop runs here, so the next line has to
        // carry out the deletions.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The file answer, the separator and kitdata outlive the fixture object; left as they are,
        // they would leak into the next test.
        SetFileAnswer({});
        regional::SetDecimalSeparator('.');
        kitdata::Reset();
    }
    // By class name, as the maintenance menu opens them. A name that gives
    // no window of that class fails the test (an exception), not the program.
    template <class T> T* Open(const char* name)
    {
        auto* form = dynamic_cast<T*>(KitForm::Create(name));
        if (!form)
            throw std::runtime_error(std::string("no window of class ") + name);
        form->show();
        return form;
    }
    // Flattens the tree for comparison: group nodes stand flush left and their children get two
    // spaces, which are not part of the node's text.
    static QStringList Tree(QTreeWidget* tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
        return out;
    }
    // Looks among the visible top-level windows, since a form that was left may still exist
    // hidden. Gives null when none has that name or when it is of another class.
    template <class T> T* Shown(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return dynamic_cast<T*>(w);
        return nullptr;
    }
    // Compares the bare node text, without the indent that Tree adds. With no match the selection
    // stays as it was.
    static void Select(QTreeWidget* tree, const QString& text)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == text)
                tree->setCurrentItem(*it);
    }
    static void Pick(QComboBox* combo, const QString& text)
    {
        combo->setCurrentIndex(combo->findText(text));
        // Qt sends activated when a user chooses, not on setCurrentIndex, so it is raised here for
        // handlers that listen to it. An unknown text gives index -1, which clears the choice.
        emit combo->activated(combo->currentIndex());
    }
    void Picture(QWidget* w, const char* name)
    {
        // Lets pending layout and paint events run before the window is grabbed.
        QApplication::processEvents();
        if (const char* dir = std::getenv("TESSADMIN_PICTURES"))
            w->grab().save(QString(dir) + "/" + name + ".png");
    }
};

} // namespace

TEST_F(ProductWindows, ProductListMovesSavesAndKeepsRecordsWithoutAGroup)
{
    auto* page = Open<frmProd>("frmProd");
    ASSERT_TRUE(page);
    EXPECT_EQ(Tree(page->tree), (QStringList{"Interior", "  Alpha", "  Alpha two", "Exterior", "  Beta"}));
    EXPECT_FALSE(page->cmdEdit->isEnabled()); // the first group node is selected
    Select(page->tree, "Alpha two");
    // Alpha two is the last of its group: it can go up but not down, although another group
    // follows, so a move stays inside the group.
    EXPECT_TRUE(page->cmdUp->isEnabled());
    EXPECT_FALSE(page->cmdDown->isEnabled());
    page->cmdUp->click();
    EXPECT_EQ(Tree(page->tree), (QStringList{"Interior", "  Alpha two", "  Alpha", "Exterior", "  Beta"}));
    EXPECT_TRUE(page->cmdSave->isEnabled());
    // A delete refills the tree: the move stays.
    plat::ScriptedPrompts prompts({IDYES});
    // Deleting asks first; the scripted Yes confirms it, and the question names the product ahead
    // of text 34.
    Select(page->tree, "Beta");
    page->cmdDelete->click();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "Beta\r\nE34");
    EXPECT_EQ(Tree(page->tree), (QStringList{"Interior", "  Alpha two", "  Alpha", "Exterior"}));
    Picture(page, "tessadmin-products");

    // Read before the save, because the backup must hold exactly this. PROD.000 is the first
    // number of the backup series.
    const std::string before = f.ReadWork("DATABASE/PROD.DAT");
    ASSERT_TRUE(page->SaveFile());
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.000"), before);
    // The header line is kept, the moved order is written, and Z9 comes through although the tree
    // does not show it.
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), "MY\tHEADER\r\n" + ProdLine("A2", "Alpha two", "0") + "\r\n" +
                                                   ProdLine("A1", "Alpha", "0") + "\r\n" +
                                                   ProdLine("Z9", "No group", "7") + "\r\n");
    EXPECT_FALSE(page->cmdSave->isEnabled());

    // A file that cannot be written stays as it was; the page keeps its
    // changes and does not close.
    page->cmdDown->setEnabled(true);
    // Makes a fresh unsaved change, so that leaving the page has something to ask about.
    Select(page->tree, "Alpha two");
    page->cmdDown->click();
    ::chmod((f.Work() + "DATABASE/PROD.DAT").c_str(), 0444);
    const std::string saved = f.ReadWork("DATABASE/PROD.DAT");
    // Yes asks for the save, which fails on the read-only file; going back must then be given up,
    // or the change would be lost.
    prompts.SetAnswers({IDYES});
    page->cmdGoBack->click();
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->Modified);
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), saved);
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.001")); // no backup of an unchanged file is left
    // Text 601 is followed by more on the next line, which is not compared; the test checks the
    // number and the line break.
    EXPECT_EQ(prompts.Asked().back().text.substr(0, 5), "E601\r");
    ::chmod((f.Work() + "DATABASE/PROD.DAT").c_str(), 0644);

    // All backup names taken: text 30; No writes nothing.
    for (int n = 0; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "DATABASE/PROD.%03d", n);
        if (!fs::exists(f.Work() + name))
            f.WriteWork(name, "x");
    }
    prompts.SetAnswers({IDNO});
    EXPECT_FALSE(page->SaveFile());
    EXPECT_EQ(prompts.Asked().back().text, "E30");
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), saved);
    EXPECT_TRUE(page->Modified);
}

// Each refused save is followed by the repair of that one fault, so the next refusal must come
// from the next check. The accepted record is then edited, saved to file and loaded through the
// main program's own classes.
TEST_F(ProductWindows, ProductEditorChecksEveryPackingAndWritesWhatTheMainProgramReads)
{
    auto* page = Open<frmProd>("frmProd");
    page->cmdAdd->click();
    auto* ed = Shown<frmProdProp>("frmProdProp");
    ASSERT_TRUE(ed);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(ed->cmdSave->isEnabled());
    plat::ScriptedPrompts prompts({IDOK});
    // Demands exactly one message for each refused save: none, or two in a row, gives "nothing"
    // and fails the comparison. The argument just labels the call for the reader.
    const auto refusedWith = [&](const char* /*what*/) {
        const size_t n = prompts.Asked().size();
        EXPECT_FALSE(ed->SaveProd());
        return prompts.Asked().size() == n + 1 ? prompts.Asked().back().text : std::string("nothing");
    };
    ed->txtCode->setText("   ");
    EXPECT_EQ(refusedWith("code"), "E124"); // blanks are no code
    ed->txtCode->setText("N1");
    ed->txtProdDesc->setText("New paint");
    EXPECT_EQ(refusedWith("group"), "E124");
    Pick(ed->cboGroup, "2 - Exterior");
    // Without a catalogue the description follows the chosen group's name.
    EXPECT_EQ(ed->cboDesc->currentText(), "Exterior");
    EXPECT_EQ(refusedWith("trademark"), "E124"); // trademarks are offered: one must be chosen
    Pick(ed->cboTrademark, "Olvaro Paints");
    ed->cboUnit->setEditText("31.2");
    ed->cboFraction->setEditText("192");
    ed->txtUMDesc->setText("L");
    const char* sizes[] = {"0,5", "1", "2.5", "5", "10"};
    for (int i = 0; i < 5; ++i)
        ed->txtConf[i]->setText(sizes[i]);
    // The three sizes before this one are valid, so the refusal shows that the check goes past the
    // first fields.
    ed->txtConf[3]->setText("five");
    EXPECT_EQ(refusedWith("fourth packing"), "E68");
    ed->txtConf[3]->setText("5");
    ed->txtColPerc->setText("1.5");
    EXPECT_EQ(refusedWith("concentration"), "E68");
    // The concentration is entered in hundredths: 1.5 is refused, while 150 is taken and reaches
    // the main program as 1.5.
    ed->txtColPerc->setText("150");
    // A tab inside a value would split it into two columns of PROD.DAT and shift the rest of the
    // record.
    ed->txtCodeVC->setText("VC\t1");
    EXPECT_EQ(refusedWith("tab"), "E604");
    ed->txtCodeVC->setText("VC1");
    ed->chkFlags[0]->setChecked(true);
    ed->chkFlags[2]->setChecked(true);
    ed->cboType->setCurrentIndex(2);
    EXPECT_EQ(kitdata::Products.back().Cod1, ""); // nothing stored before a save passes
    ASSERT_TRUE(ed->SaveProd());
    const TessoraProd& p = kitdata::Products.back();
    // The two checked boxes and the chosen type end up together in the one flags column.
    EXPECT_EQ(p.Flags4, "PRS");
    EXPECT_EQ(p.Group20, "2");
    // The list shows the trademark's full name, but the record keeps its short code.
    EXPECT_EQ(p.Trademark28, "OLV");
    EXPECT_EQ(p.Conf5, "0,5");
    Picture(ed, "tessadmin-product");
    ed->cmdGoBack->click();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(Tree(page->tree),
              (QStringList{"Interior", "  Alpha", "  Alpha two", "Exterior", "  Beta", "  New paint"}));

    // A weight product: W first, the precision as a fraction.
    Select(page->tree, "Beta");
    page->cmdEdit->click();
    ed = Shown<frmProdProp>("frmProdProp");
    ASSERT_TRUE(ed);
    // click() is used because setChecked would not send the clicked signal.
    ed->chkWeight->click();
    ed->cboPrecision->setCurrentIndex(ed->cboPrecision->findText("0.01"));
    // Moving a product to another group moves its node at once.
    Pick(ed->cboGroup, "0 - Interior");
    // Beta lands between Alpha and Alpha two, not at the end: within a group the nodes follow the
    // order of the records, where B1 lies between A1 and A2.
    ASSERT_TRUE(ed->SaveProd());
    ed->cmdGoBack->click();
    EXPECT_EQ(Tree(page->tree),
              (QStringList{"Interior", "  Alpha", "  Beta", "  Alpha two", "Exterior", "  New paint"}));
    ASSERT_TRUE(page->SaveFile());

    // A new product left without a save leaves no record.
    page->cmdAdd->click();
    ed = Shown<frmProdProp>("frmProdProp");
    ASSERT_TRUE(ed);
    ed->cmdGoBack->click();
    // A1, B1, A2, Z9 and N1 remain; the blank record that cmdAdd started is gone again.
    EXPECT_EQ(kitdata::Products.size(), 5u);

    // Loads the saved file with the main program's own code, which shows that both sides agree on
    // columns and units. The work folder and the language are set before anything is loaded.
    CTessoraApp app;
    app.SetWorkDir(f.Work());
    app.m_strLanguage = "En/";
    app.LoadFolders();
    ASSERT_TRUE(app.LoadProducts());
    ASSERT_EQ(app.GetProductCount(), 5);
    const CProductRec* beta = app.GetProduct(1);
    EXPECT_EQ(beta->m_strCode, "B1");
    EXPECT_TRUE(beta->m_bWeight);
    // The precision 0.01 chosen in the editor is read as a fraction of 100 with a unit of 1.
    EXPECT_DOUBLE_EQ(beta->m_dFraction, 100);
    EXPECT_DOUBLE_EQ(beta->m_dUnit, 1);
    // N1 was added after four other records, yet it is expected at index 3 and not 4: the saved
    // order is not the order of adding.
    const CProductRec* added = app.GetProduct(3);
    EXPECT_EQ(added->m_strCode, "N1");
    EXPECT_EQ(added->m_strSizes[4], "10");
    EXPECT_DOUBLE_EQ(added->m_dColorantPerc, 1.5);
    EXPECT_EQ(added->m_nGroup, 2);
    EXPECT_FALSE(fs::exists(f.Work() + "LOADDATA.LOG")) << f.ReadWork("LOADDATA.LOG");
}

// Runs the whole edit once with a dot and once with a comma. The separator changes what the fields
// show and accept, while the main program must read the same numbers in both rounds.
TEST_F(ProductWindows, ColorantEditorShowsLabChoosesAColourAndKeepsOtherFlags)
{
    for (char sep : {'.', ','}) {
        regional::SetDecimalSeparator(sep);
        const std::string d(1, sep);
        auto* page = Open<frmColbase>("frmColbase");
        ASSERT_TRUE(page);
        EXPECT_EQ(Tree(page->tree), (QStringList{"Interior", "  TW - White", "Exterior", "  BK - Black"}));
        Select(page->tree, "  TW - White");
        Select(page->tree, "TW - White");
        page->cmdEdit->click();
        auto* ed = Shown<frmColbaseProp>("frmColbaseProp");
        ASSERT_TRUE(ed);
        EXPECT_EQ(ed->txtLab[0]->text().toStdString(), "52" + d + "34");
        EXPECT_EQ(ed->txtLab[1]->text().toStdString(), "-12" + d + "03");
        EXPECT_EQ(ed->txtLab[2]->text().toStdString(), "8" + d + "50");
        EXPECT_TRUE(ed->chkWhite->isChecked()); // a lower-case w
        EXPECT_FALSE(ed->cmdSave->isEnabled());
        // A swatch other than 0 shows that the colour library was used; 0 is also what comes back
        // without it.
        EXPECT_NE(ed->SwatchColor(), 0u);

        // Cancelling the chooser changes nothing; a colour fills L*, a*, b*.
        {
            plat::ScriptedPrompts cancel({IDCANCEL});
            ed->cmdColor->click();
            EXPECT_EQ(ed->txtLab[0]->text().toStdString(), "52" + d + "34");
            EXPECT_FALSE(ed->cmdSave->isEnabled());
            ASSERT_EQ(cancel.Asked().size(), 1u);
            EXPECT_EQ(cancel.Asked()[0].dialog, "ChooseColor");
        }
        {
            // Black has the colour value 0, so kChosenColor is added to mark the answer as a
            // chosen colour.
            plat::ScriptedPrompts black({frmColbaseProp::kChosenColor | 0x000000});
            ed->cmdColor->click();
            EXPECT_EQ(ed->txtLab[0]->text().toStdString(), "0" + d + "00");
            EXPECT_LE(ed->SwatchColor() & 0xFF, 2u); // black, within the rounding of the way back
        }
        // Red sits in the low byte: 0x2080C0 is red 192, green 128 and blue 32, hence the orange
        // expected below.
        plat::ScriptedPrompts chosen({frmColbaseProp::kChosenColor | 0x2080C0});
        ed->cmdColor->click();
        EXPECT_TRUE(ed->cmdSave->isEnabled());
        const double lab[3] = {ed->txtLab[0]->text().replace(',', '.').toDouble(),
                               ed->txtLab[1]->text().replace(',', '.').toDouble(),
                               ed->txtLab[2]->text().replace(',', '.').toDouble()};
        EXPECT_GT(lab[0], 40);
        EXPECT_GT(lab[2], 20); // an orange: yellow-blue positive
        ed->chkWhite->setChecked(false);
        ed->txtWSpec->setText("");
        // The script `chosen` is still alive here; the newer one receives the questions from now
        // on, so the refusal is looked up in it.
        plat::ScriptedPrompts answers({IDOK});
        EXPECT_FALSE(ed->SaveColbase());
        EXPECT_EQ(answers.Asked().back().text, "E68");
        ed->txtWSpec->setText("2050" + QString(sep) + "5");
        // Three decimals are more than whole hundredths can hold: 52.345 becomes 5234.50, written
        // with the round's separator. The main program then gives 52.34, without the extra part.
        ed->txtLab[0]->setText("52" + QString(sep) + "345");
        ASSERT_TRUE(ed->SaveColbase());
        const TessoraColbase& c = kitdata::Colorants[0];
        EXPECT_EQ(c.L3, "5234" + d + "50");
        // Unchecking white takes the lower-case w out of wP and leaves P.
        EXPECT_EQ(c.Flags6, "P"); // the other letter stays
        ed->cmdGoBack->click();
        ASSERT_TRUE(page->SaveFile());

        CTessoraApp app;
        app.SetWorkDir(f.Work());
        app.m_strLanguage = "En/";
        app.LoadFolders();
        ASSERT_EQ(app.LoadColorants(), 2);
        const CColorantRec* white = app.FindColorant("TW");
        EXPECT_DOUBLE_EQ(white->m_dLab[0], 52.34);
        EXPECT_EQ(white->m_bFlagW, 0);
        EXPECT_EQ(white->m_bFlagP, 1);
        // The field holds thousandths of the density: 2050.5 is read as 2.0505, with a comma in
        // the file as well.
        EXPECT_DOUBLE_EQ(white->m_dDensity, 2.0505);
        EXPECT_FALSE(fs::exists(f.Work() + "LOADDATA.LOG")) << f.ReadWork("LOADDATA.LOG");
        page->cmdGoBack->click();
        // Put the white paste back for the next round.
        f.WriteWork("DATABASE/En/COLBASE.DAT", "COLHEAD\r\nTW\tWhite\t5234\t-1203\t850\twP\t2050\t0\tPL\r\n"
                                               "BK\tBlack\t1000\t0\t0\t\t1200\t2\t\r\n");
    }
}

// Starts from an empty colorant and repairs one refusal at a time, then takes the colour library
// away while the editor is open.
TEST_F(ProductWindows, NewColorantChecksAndWithoutTheColourLibrary)
{
    auto* page = Open<frmColbase>("frmColbase");
    page->cmdAdd->click();
    auto* ed = Shown<frmColbaseProp>("frmColbaseProp");
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->txtLab[0]->text(), "0.00");
    // No group is preselected, so a code and a description alone are not enough for a save.
    EXPECT_EQ(ed->cboGroup->currentIndex(), -1);
    EXPECT_FALSE(ed->chkWhite->isChecked());
    plat::ScriptedPrompts prompts({IDOK});
    ed->txtCode->setText("  ");
    ed->txtDesc->setText("Blue");
    EXPECT_FALSE(ed->SaveColbase());
    EXPECT_EQ(prompts.Asked().back().text, "E124");
    ed->txtCode->setText("BL");
    EXPECT_FALSE(ed->SaveColbase());
    EXPECT_EQ(prompts.Asked().back().text, "E124"); // no group
    Pick(ed->cboGroup, "2 - Exterior");
    ed->txtWSpec->setText("1100");
    // A line break would cut the record in two in COLBASE.DAT; it is refused with the same text as
    // a tab.
    ed->txtDesc->setText("Blue\r\nline");
    EXPECT_FALSE(ed->SaveColbase());
    EXPECT_EQ(prompts.Asked().back().text, "E604");
    ed->txtDesc->setText("Blue");
    ed->chkWhite->setChecked(true);
    ASSERT_TRUE(ed->SaveColbase());
    EXPECT_EQ(kitdata::Colorants.back().Flags6, "W");
    Picture(ed, "tessadmin-colorant");
    // Without ovChroma the swatch is black and nothing breaks.
    SetChromaLibrary("/nonexistent/libovChroma.so");
    // The library path is already broken when the lightness changes, so the swatch has to be
    // worked out without the library.
    ed->txtLab[0]->setText("80");
    EXPECT_EQ(ed->SwatchColor(), 0u);
    ed->cmdGoBack->click();
    EXPECT_EQ(Tree(page->tree), (QStringList{"Interior", "  TW - White", "Exterior", "  BK - Black", "  BL - Blue"}));
    // Closing by the window asks 16 first, then 42; No to 16 keeps all.
    prompts.SetAnswers({IDNO});
    // The saved colorant has not been written to file yet, so closing asks. After No the page
    // stays open and no end is counted in the fixture.
    page->close();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(f.ended, 0);
}

// Three runs on one page: a missing file, a file that is no database, and the demo database. The
// prompts are counted across all of them.
TEST_F(ProductWindows, ConversionPageRunsAPartnerJetDatabase)
{
    EditionFlags = EF_CORVANE | EF_ADVANCED;
    f.WriteWork("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro\r\nTSR=Tessora\r\n");
    Put(f.dir, "work/TessAdmin/Conversion.ini", "[TSR]\r\nPrefix=T.\r\n[OLV]\r\nPrefix=O.\r\n");
    Put(f.dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nInfo=CORVANE\r\n[Conversion]\r\nPassword=s3cret\r\n");
    // These settings files were written after SetUp had loaded the installation. The profile cache
    // is dropped first, so that the second load reads the new contents.
    plat::ProfileFlushCache();
    ASSERT_TRUE(LoadInstallation());
    ASSERT_TRUE(plat::test::RunJetGenerator({"--demo", f.Work() + "Max.mdb"}));
    auto* page = Open<frmConversion>("frmConversion");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->txtFilePath->text().toStdString(), f.Work() + "Max.mdb");
    EXPECT_FALSE(page->txtErrors->isVisible());

    plat::ScriptedPrompts prompts({IDYES});
    // A missing file is turned down with a beep, before the question about running is asked.
    page->txtFilePath->setText(QString::fromStdString(f.Work() + "Missing.mdb"));
    page->cmdRun->click();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);

    // Not a database: text 95 with the engine's reason, never the password.
    f.WriteWork("Other.mdb", "plain text");
    page->txtFilePath->setText(QString::fromStdString(f.Work() + "Other.mdb"));
    page->cmdRun->click();
    // The count includes the beep of the run before, so entries 1 and 2 belong to this one: the
    // question, answered Yes, and then the failure.
    ASSERT_EQ(prompts.Asked().size(), 3u);
    EXPECT_EQ(prompts.Asked()[1].text, "E94");
    // Ten characters cover text 95, the engine's error number and the line break; the wording
    // after it is left open.
    EXPECT_EQ(prompts.Asked()[2].text.substr(0, 10), "E95 3343\r\n");
    EXPECT_EQ(prompts.Asked()[2].text.find("s3cret"), std::string::npos);

    const std::string oldProd = f.ReadWork("DATABASE/PROD.DAT");
    // The old record carries a code that the conversion also produces, with the T. prefix from
    // Conversion.ini. Its description Old must end up in PROD.BAK, while PROD.DAT gets the
    // converted one.
    f.WriteWork("DATABASE/PROD.DAT", "HEAD\r\n" + ProdLine("T.1001", "Old", "0") + "\r\n");
    page->txtFilePath->setText(QString::fromStdString(f.Work() + "Max.mdb"));
    page->cmdRun->click();
    // The run is over when click() returns, so the results can be checked without waiting.
    EXPECT_FALSE(page->Running);
    EXPECT_TRUE(page->txtErrors->isVisible());
    EXPECT_TRUE(page->cmdSave->isEnabled());
    const QString errors = page->txtErrors->toPlainText();
    // Rows without a key are listed as errors and do not stop the run: PROD.DAT is still written.
    EXPECT_TRUE(errors.contains("CodProdotto=Null")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("CodiceColorante=Null"));
    EXPECT_FALSE(errors.contains("s3cret"));
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.BAK"), "HEAD\r\n" + ProdLine("T.1001", "Old", "0") + "\r\n");
    const std::string prod = f.ReadWork("DATABASE/PROD.DAT");
    EXPECT_NE(prod.find("T.1001\t\tT.1001 Tessora wall paint matt\t"), std::string::npos) << prod;
    EXPECT_NE(prod.find("\t0.75\t1\t2.5\t5\t14\t"), std::string::npos) << prod;
    EXPECT_TRUE(fs::exists(f.Work() + "DATABASE/En/COLBASE.BAK"));

    const std::string list = f.Work() + "errors.txt";
    // Hands out the path to a save chooser and an empty name to an open one. It holds list by
    // reference, so it must not be called after this test's body; TearDown replaces it.
    SetFileAnswer([&](bool save) { return save ? list : std::string(); });
    page->cmdSave->click();
    const std::string saved = f.ReadWork("errors.txt");
    // Eighteen characters are the sixteen of the first message and its line break.
    EXPECT_EQ(saved.substr(0, 18), "CodProdotto=Null\r\n");
    EXPECT_TRUE(saved.ends_with("\r\n"));
    EXPECT_EQ(saved.find("s3cret"), std::string::npos);
    Picture(page, "tessadmin-conversion");
    (void)oldProd;
}

// Renames the product file before a page is opened, then follows one product through a change of
// catalogue entry, a save and the backup.
TEST_F(ProductWindows, FilesKeepTheirNamesAndTheCatalogueFollowsTheGroup)
{
    // A file of another case is written under its own name.
    fs::rename(f.Work() + "DATABASE/PROD.DAT", f.Work() + "DATABASE/Prod.dat");
    EditionFlags |= EF_SORVIK;
    // One usable row is left for each group: the rows with number 0, with a word for a number,
    // without tabs and the empty one are dropped. The last row column is the English text and runs
    // to the end of the line, so a further tab stays in it.
    f.WriteWork("DATABASE/CAT.DAT", "GRP\tNUM\tIT\tEN\r\n2\t15\tQuindici\tFifteen\tand more\r\n2\t0\tzero\tZero\r\n"
                                    "2\tword\tw\tWord\r\n0\t16\tSedici\tSixteen\r\nno tabs at all\r\n\r\n");
    auto* page = Open<frmProd>("frmProd");
    ASSERT_TRUE(page);
    Select(page->tree, "Beta");
    page->cmdEdit->click();
    auto* ed = Shown<frmProdProp>("frmProdProp");
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->cboDesc->count(), 1);
    EXPECT_EQ(ed->cboDesc->itemText(0), "Fifteen\tand more");
    Pick(ed->cboGroup, "0 - Interior");
    // Changing the group replaces the offered entries with those of the new group instead of
    // adding to them.
    ASSERT_EQ(ed->cboDesc->count(), 1);
    EXPECT_EQ(ed->cboDesc->itemText(0), "Sixteen");
    plat::ScriptedPrompts prompts({IDOK});
    // With a catalogue on offer an entry must be chosen; clearing the choice makes the save fail.
    ed->cboDesc->setCurrentIndex(-1);
    EXPECT_FALSE(ed->SaveProd());
    EXPECT_EQ(prompts.Asked().back().text, "E124");
    ed->cboDesc->setCurrentIndex(0);
    ASSERT_TRUE(ed->SaveProd());
    ed->cmdGoBack->click();
    ASSERT_TRUE(page->SaveFile());
    // The backup takes over the name as it is spelled on disk, and no second file in capitals
    // appears beside it.
    EXPECT_TRUE(fs::exists(f.Work() + "DATABASE/Prod.000"));
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.DAT"));
    EXPECT_NE(f.ReadWork("DATABASE/Prod.dat").find("B1\t\tBeta\t"), std::string::npos);
    // The catalogue number of the chosen entry, 16, is stored in column 27, just ahead of the
    // trademark that ends the line.
    EXPECT_NE(f.ReadWork("DATABASE/Prod.dat").find("\t16\tOLV\r\n"), std::string::npos);
}
