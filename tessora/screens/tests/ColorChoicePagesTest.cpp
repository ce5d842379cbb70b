// The colour choice pages on a copy of the demo data, without the main
// window: the product page's choice, the colour choice page's cards, hue
// controls and print command, the colour search's result count, and the
// formula list's colorant groups, matching links and opened colour.
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/MatchLinks.h"
#include "tessora/core/ProductRec.h"
#include "tessora/measure/CalcLink.h"
#include "tessora/core/ColorRanking.h"
#include "tessora/measure/MatchLinksInstall.h"
#include "tessora/screens/ChoiseChild.h"
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/ColorChipPanel.h"
#include "tessora/screens/ColorSearchChild.h"
#include "tessora/screens/FormulaChild.h"
#include "tessora/screens/PrintDialogs.h"
#include "tessora/screens/ProdChild.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/tests/StubPageHost.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>

namespace {

// Owns the pages that the tested page opens and records its notes instead of posting them, so a
// test can read both after a call. Clearing `opened` destroys those pages.
class ChoiceHost : public StubPageHost {
public:
    ChoiceHost() { openNamed = TRUE; }
    BOOL OpenChild(CChildWnd* page, BOOL) override
    {
        // The page is stored before it is created, so it is owned and freed even when Create
        // fails.
        opened.emplace_back(page);
        return page->Create(this, 2000, nullptr);
    }
    void PostNotify(WPARAM code, LPARAM value) override { notes.push_back({code, value}); }
    std::vector<std::unique_ptr<CChildWnd>> opened;
    std::vector<std::pair<WPARAM, LPARAM>> notes;
};

// A record with one colorant, TW, at 10 to 1000 of base. LCH is worked out from Lab so that the
// two agree: adding 360 before the remainder brings the hue into 0 to 360, so a = 0, b = -5 gives
// -90 and then 270.
COLORREC Color(const std::string& code, double L, double a, double b, const char* base = "P")
{
    COLORREC r;
    SetRecText(r.Code, code);
    SetRecText(r.Name, "Name " + code);
    SetRecText(r.Base, base);
    SetRecText(r.BaseUnit, "L");
    SetRecText(r.Dye[0], "TW");
    r.Quantity[0] = 10;
    r.BaseQuantity = 1000;
    r.Quality = 1;
    r.Lab[0] = L, r.Lab[1] = a, r.Lab[2] = b;
    r.LCH[0] = L, r.LCH[1] = std::hypot(a, b), r.LCH[2] = std::fmod(std::atan2(b, a) * 180 / M_PI + 360, 360);
    return r;
}

// An archive of the colours (with spectra when given) and its index.
void WriteArchive(const std::string& path, const std::vector<COLORREC>& recs, const std::vector<BYTE>& extra = {})
{
    // The header carries its own size at 0, the number of records at 4 and the card's name with
    // its closing zero at 16; the rest stays zero.
    std::vector<BYTE> head(ARCHIVE_HEADER_SIZE, 0);
    le::PutU32(head.data(), ARCHIVE_HEADER_SIZE);
    le::PutU32(head.data() + 4, DWORD(recs.size()));
    const char name[] = "Test card";
    std::copy(name, name + sizeof name, head.begin() + 16);
    {
        // The inner block closes the stream, so the records are all on disk before the index is
        // built from the file.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        // Records are taken by copy, since the flag and the extra length are set here to match
        // `extra`. The same extra block follows each record; with an empty one the flag is 0 and
        // nothing is written after the record.
        for (COLORREC r : recs) {
            r.Flags = extra.empty() ? 0 : COLORREC_FLAG_EXTRA;
            r.ExtraData = DWORD(extra.size());
            BYTE buf[COLORREC_SIZE];
            ColorRecToBytes(r, buf);
            f.write(reinterpret_cast<const char*>(buf), COLORREC_SIZE);
            f.write(reinterpret_cast<const char*>(extra.data()), std::streamsize(extra.size()));
        }
    }
    ArchiveRebuildIndex(path);
}

// Codes count up from prefix + 0. L* runs from 30 to 79 and a* from 0 to 29, so the Lab values
// repeat only from the 151st colour on. The first, C0, is the darkest, with L* 30.
std::vector<COLORREC> Colors(int n, const char* prefix = "C")
{
    std::vector<COLORREC> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Color(prefix + std::to_string(i), 30 + (i % 50), i % 30, 5));
    return out;
}

// Members are destroyed in reverse order: the host with its opened pages goes before the
// installation whose application they use. Keep `inst` declared first.
class ChoicePages : public ::testing::Test {
protected:
    ChoicePages()
    {
        CWebWnd::s_webEnabled = false;
        QDir().mkpath(QString::fromStdString(app().m_strBinDir + "COLORS"));
        QDir().mkpath(QString::fromStdString(app().m_strBinDir + "IMPORT"));
        app().m_nCurProduct = 0; // INTMATT
        app().m_nColorReturn = 0;
        // Each text becomes its own number, so that a test can tell by "T207" which message was
        // shown. Text 184 is set again below because it needs a place for a number.
        for (int n : {184, 191, 207, 237, 466})
            app().m_Texts.SetText(n, "T" + std::to_string(n));
        app().m_Texts.SetText(184, "error %d");
    }
    ~ChoicePages() override
    {
        // The links and the clock are global and outlive the fixture. Links set by a test may hold
        // references to its local variables, so they must not stay for the next test.
        TheMatchLinks() = MatchLinks{};
        plat::ResetClock();
    }
    CTessoraApp& app() { return inst.App(); }
    std::string Bin() { return app().m_strBinDir; }
    void Cfg(const char* key, const char* value)
    {
        WritePrivateProfileString("Options", key, value, app().m_strProfile.c_str());
    }
    ScreensInstallation inst;
    ChoiceHost host;
    plat::ScriptedPrompts prompts{{IDOK}};
};

// Counts over the whole life of the fixture, so a later check of the same number means that no
// further beep came.
int Beeps(const plat::ScriptedPrompts& p)
{
    int n = 0;
    for (const auto& r : p.Asked())
        n += r.kind == plat::PromptRequest::Beep;
    return n;
}

} // namespace

// ===== product page =========================================================

TEST_F(ChoicePages, AProductIsChosenByItsExactCodeAndTheOpenerIsTold)
{
    CProdChild page;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    EXPECT_EQ(page.List()->GetItemCount(), 3);
    // No product is chosen, so the refused link below can be seen to leave the choice alone.
    app().m_nCurProduct = -1;
    EXPECT_TRUE(page.OnLink(nullptr, "EVENT:COD.intmatt")); // handled, with the beep
    EXPECT_EQ(app().m_nCurProduct, -1);
    EXPECT_EQ(Beeps(prompts), 1);
    EXPECT_TRUE(page.OnLink(nullptr, "EVENT:COD.ENAMEL"));
    EXPECT_EQ(app().GetProduct(app().m_nCurProduct)->m_strCode, "ENAMEL");
    // Exactly one note: the refused link before it sent none.
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].first, WPARAM(WM_USER + 4));
    // Waiting for the formula list: a product without calculator group
    // only with the simulated matcher.
    app().m_nColorReturn = 2;
    // With matching off and no calculator group the choice is refused; switching matching to 1 is
    // enough to accept the same product.
    app().m_nColorMatching = 0;
    app().GetProduct(0)->CalcGroup().clear();
    EXPECT_FALSE(page.ChooseProduct("INTMATT"));
    app().m_nColorMatching = 1;
    EXPECT_TRUE(page.ChooseProduct("INTMATT"));
    EXPECT_EQ(app().m_nCurProduct, 0);
}

// The flag S takes a product out of the list, which drops from 3 rows to 2, and the option
// SpecialProd brings it back.
TEST_F(ChoicePages, TheListViewHidesSpecialProductsAndBackLeavesIt)
{
    app().GetProduct(1)->m_strFlags = "S";
    {
        // This page ends with the block, before the option is changed; the option is then tested
        // on a newly created page.
        CProdChild page;
        ASSERT_TRUE(page.Create(&host, 2000, nullptr));
        EXPECT_EQ(page.List()->GetItemCount(), 2);
        page.ToggleView();
        EXPECT_FALSE(page.IsHtmlView());
        // TRUE means that the page has used up the step back itself, by leaving the list view.
        EXPECT_TRUE(page.GoBack()); // back to the page, not away from it
        EXPECT_TRUE(page.IsHtmlView());
    }
    Cfg("SpecialProd", "1");
    CProdChild page;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    EXPECT_EQ(page.List()->GetItemCount(), 3);
    // The list view chooses through the same link.
    page.List()->SelectItem(0);
    page.OnSelect();
    EXPECT_EQ(host.notes.size(), 1u);
}

// ===== colour choice page ===================================================

TEST_F(ChoicePages, CardsAreTheArchivesSharingAColorInPriorityOrder)
{
    // 65 is one more than the chip panel's 64 cells, the smallest number that cannot have a chip
    // each.
    WriteArchive(Bin() + "INTMATT.BIN", Colors(65));
    WriteArchive(Bin() + "COLORS/CLASSIC.BIN", {Color("C1", 50, 0, 0)});
    WriteArchive(Bin() + "COLORS/TRENDS.BIN", {Color("C2", 50, 0, 0), Color("C3", 50, 0, 0)});
    WriteArchive(Bin() + "COLORS/HERITAGE.BIN", {Color("X9", 50, 0, 0)}); // nothing in common
    // The priorities reverse the alphabetical order, so TRENDS coming first can only be due to
    // this file.
    std::ofstream(inst.Dir() + "ColorCards.cfg") << "[Priority]\r\nTRENDS=1\r\nCLASSIC=2\r\n";
    Cfg("Folders", "1");
    CChoiseChild page;
    ASSERT_TRUE(page.CanOpen());
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    ASSERT_TRUE(page.Cards());
    // CLASSIC and TRENDS remain; HERITAGE holds only X9, which the product lacks.
    ASSERT_EQ(page.CardList().size(), 2u);
    // Row 0 stands for the whole product and is not in CardList, so list row n belongs to
    // CardList()[n - 1].
    EXPECT_EQ(page.Cards()->GetItemText(0, 0), "T466");
    EXPECT_NE(page.CardList()[0].path.find("TRENDS"), std::string::npos);
    EXPECT_EQ(page.Colors().size(), 65u); // the whole product first
    // The colour list moves right to make room for the cards; without them it starts at 10.
    EXPECT_EQ(page.List()->x(), 190);
    // 65 colours: the hue controls and the window.
    EXPECT_TRUE(page.findChild<QWidget*>("2055")->isEnabled());
    EXPECT_FALSE(page.Chips()->Layout().direct);
    // A card lists the product's records of its codes.
    page.Cards()->SelectItem(1);
    page.OnCardChanged();
    ASSERT_EQ(page.Colors().size(), 2u);
    EXPECT_EQ(RecText(page.Colors()[0]->Code), "C2");
    EXPECT_EQ(RecText(page.Colors()[0]->Base), "P");
    // Hue up from 350 stops at 359.
    page.OnHue(350);
    page.OnHueStep(1);
    // The step stops at the end of the scale and does not wrap round to 0.
    EXPECT_EQ(page.HueCentre(), 359);
}

// The other side of the limit: 64 colours fill the 8 by 8 chips exactly, one colour each, so there
// is nothing to narrow by hue.
TEST_F(ChoicePages, SixtyFourColorsShowEveryChipWithoutHueControls)
{
    WriteArchive(Bin() + "INTMATT.BIN", Colors(64));
    Cfg("Folders", "0");
    CChoiseChild page;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    EXPECT_EQ(page.Cards(), nullptr);
    EXPECT_EQ(page.List()->x(), 10);
    EXPECT_FALSE(page.findChild<QWidget*>("2055")->isEnabled());
    EXPECT_TRUE(page.Chips()->Layout().direct);
    EXPECT_EQ(page.Chips()->Layout().counted, 64);
    // A chip of one colour hands it on: a new colour page.
    page.Chips()->OnChipClicked(101);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(RecText(app().m_ChosenColor.Code), "C0");
    // Waiting pages get it back instead.
    app().m_nColorReturn = 1;
    // With a page waiting, the colour goes out as a note and no second page is opened. The result
    // is 1 for a code that was found and 0 for an unknown one.
    EXPECT_EQ(page.OnOpenColor("C5"), 1);
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].first, WPARAM(WM_USER + 5));
    EXPECT_EQ(page.OnOpenColor("NO-SUCH"), 0);
}

// The picker's cards depend on FoldersImport, not on Folders, which is off here to show it.
TEST_F(ChoicePages, ThePickerListsTheImportCardsWithSpectra)
{
    // 31 values from 400 in steps of 10 cover 400 to 700. Only this archive gets an extra block,
    // so only its card may be listed.
    WriteArchive(Bin() + "IMPORT/WITH.BIN", Colors(3, "S"), MakeSpectreBlock(400, 10, std::vector<double>(31, 50)));
    WriteArchive(Bin() + "IMPORT/WITHOUT.BIN", Colors(3, "N"));
    Cfg("Folders", "0");
    Cfg("FoldersImport", "1");
    CChoiseChild page;
    page.m_bPicker = TRUE;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    ASSERT_TRUE(page.Cards());
    ASSERT_EQ(page.CardList().size(), 1u);
    // The extension is part of the search because "WITH" alone would also be found in WITHOUT.BIN.
    EXPECT_NE(page.CardList()[0].path.find("WITH.BIN"), std::string::npos);
    EXPECT_EQ(page.Colors().size(), 3u);
}

TEST_F(ChoicePages, ThePrintCommandOpensTheFormulaBookByName)
{
    CChoiseChild page;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    // An empty entry stands for a dialog that cannot be opened: the command then only beeps.
    RegisterNamedDialog("CFormulaBookDlg", {});
    page.OnPrintFormulaSheet();
    EXPECT_EQ(Beeps(prompts), 1);
    int runs = 0;
    RegisterNamedDialog("CFormulaBookDlg", [&](QWidget*) { return ++runs, IDOK; });
    prompts.SetAnswers({IDOK});
    page.OnPrintFormulaSheet();
    // Puts the real dialog back. The registration outlives this test, and the function above
    // refers to the local `runs`.
    RegisterFormulaBookDlg();
    EXPECT_EQ(Beeps(prompts), 1);
    EXPECT_EQ(prompts.Asked().back().dialog, "CFormulaBookDlg");
}

// The code names the archive file, so one containing a path would lead out of the archive
// directory. CanOpen refuses it before the page is created.
TEST_F(ChoicePages, ANonPlainProductCodeHasNoArchive)
{
    app().GetProduct(0)->m_strCode = "../INTMATT";
    CChoiseChild page;
    EXPECT_FALSE(page.CanOpen());
}

// ===== colour search ========================================================

TEST_F(ChoicePages, TheSearchShowsAsManyResultsAsChosenAndKeepsTheCount)
{
    WriteArchive(Bin() + "INTMATT.BIN", Colors(12));
    CColorSearchChild page;
    ASSERT_TRUE(page.Create(&host, 2000, nullptr));
    // 25 is the count when none is stored yet; with 12 colours in the archive the list simply
    // shows them all.
    EXPECT_EQ(page.ResultCount(), 25);
    page.OnActivate(TRUE);
    EXPECT_EQ(page.List()->GetItemCount(), 12);
    // The never-chosen reference is black: the darkest first.
    EXPECT_EQ(page.List()->GetItemText(0, 0), "C0");
    auto* box = page.findChild<QComboBox*>("4005");
    // Setting the index in code is followed by the handler explicitly, which shortens the list to
    // 10 and stores the count.
    box->setCurrentIndex(0);
    page.OnResultCount();
    EXPECT_EQ(page.List()->GetItemCount(), 10);
    EXPECT_EQ(GetPrivateProfileInt("ColorSearch", "Results", 0, app().m_strIniFile.c_str()), 10u);
    // A stored count that is none of the box's shows the first row.
    WritePrivateProfileString("ColorSearch", "Results", "7x", app().m_strIniFile.c_str());
    // A new page, because the stored count has to be read afresh.
    CColorSearchChild again;
    ASSERT_TRUE(again.Create(&host, 2000, nullptr));
    EXPECT_EQ(again.ResultCount(), 10);
}

// ===== formula list =========================================================

class FormulaList : public ChoicePages {
protected:
    // Three records around a grey of L* 50: SAME lies on it, NEAR is a little over 2 away and FAR
    // is 30 away. SAME also differs in base and has a second colorant, so filters can separate it
    // from NEAR.
    void SetUp() override
    {
        app().m_nColorMatching = 1;
        std::vector<COLORREC> recs = {Color("NEAR", 50, 2.32, 0, "P"), Color("SAME", 50, 0, 0, "M"),
                                      Color("FAR", 80, 0, 0, "P")};
        SetRecText(recs[1].Dye[1], "BK");
        SetRecText(recs[1].Name, "SAME");
        WriteArchive(Bin() + "INTMATT.BIN", recs);
    }
    // The page over a sample, by default a grey of L* 50.
    CFormulaChild& Open(const std::vector<double>& reflectance = std::vector<double>(31, 18.42))
    {
        // A second call destroys the page of the first, so a reference returned earlier must not
        // be used afterwards. The default of 18.42 percent at each wavelength gives L* = 116 *
        // cube root of 0.1842 - 16, about 50.
        page = std::make_unique<CFormulaChild>();
        page->SetMeasurement(SpectreFromBlock(MakeSpectreBlock(400, 10, reflectance)), "Customer door");
        // EXPECT and not ASSERT, which can only be used in functions returning void.
        EXPECT_TRUE(page->Create(&host, 2000, nullptr));
        page->OnActivate(TRUE);
        return *page;
    }
    std::unique_ptr<CFormulaChild> page;
};

// Keys are read from 1 up to the first missing number: 3 is absent, so RO under 4 is not chosen.
// The colorant "yo" finds the button YO whatever its case.
TEST_F(FormulaList, GroupKeysUpToTheFirstGapChooseTheColorants)
{
    const std::string colgroup = app().m_strDatabaseDir + app().m_strLanguage + "COLGROUP.INI";
    std::ofstream(colgroup) << "[COLGROUP]\r\n1=Decorative\r\n[Mine]\r\n1=BK\r\n2=yo\r\n4=RO\r\n";
    // The file was written past the profile functions, so their cached contents have to be dropped
    // before the page reads it.
    plat::ProfileFlushCache();
    CFormulaChild& p = Open();
    ASSERT_EQ(p.GroupList()->count(), 1);
    std::vector<std::string> pressed;
    for (int n = 0; n < 32; ++n)
        if (p.ColorantButton(n)->isVisibleTo(&p) && p.ColorantButton(n)->GetCheck())
            pressed.push_back(p.ColorantButton(n)->GetWindowText());
    EXPECT_EQ(pressed, (std::vector<std::string>{"BK", "YO"}));
    // Without colorant groups every colorant is chosen and the list is off.
    std::ofstream(colgroup, std::ios::trunc) << "[COLGROUP]\r\n1=Decorative\r\n";
    plat::ProfileFlushCache();
    CFormulaChild& q = Open();
    EXPECT_FALSE(q.GroupList()->isEnabled());
    for (int n = 0; n < 32; ++n)
        if (q.ColorantButton(n)->isVisibleTo(&q)) {
            EXPECT_TRUE(q.ColorantButton(n)->GetCheck()) << n;
        }
}

TEST_F(FormulaList, RanksWithinTheLimitsAndOpensTheChosenColorWithItsDifference)
{
    CFormulaChild& p = Open();
    EXPECT_NEAR(p.MeasuredLab()[0], 50, 0.5);
    ASSERT_EQ(p.Rows().size(), 2u); // FAR is beyond LimitE
    EXPECT_EQ(p.RowCodes()[0], "SAME");
    EXPECT_EQ(p.Rows()[0].substr(0, 11), "SAME\t1 L\t0."); // name equal to code: the code alone
    EXPECT_EQ(p.Rows()[1].substr(0, 15), "NEAR-Name NEAR\t");
    // Manual selection with base M keeps SAME only.
    p.OnManualSelection();
    EXPECT_TRUE(p.BaseList()->isEnabled());
    // Only SAME has base M. Base P is shared by NEAR and FAR, but FAR stays out by its difference,
    // so the next choice also leaves one row.
    p.BaseList()->setCurrentIndex(p.BaseList()->findText("M"));
    p.FillList();
    ASSERT_EQ(p.RowCodes(), (std::vector<std::string>{"SAME"}));
    p.BaseList()->setCurrentIndex(p.BaseList()->findText("P"));
    p.FillList();
    ASSERT_EQ(p.RowCodes(), (std::vector<std::string>{"NEAR"}));
    // Opened on 5 March 2025, with the difference (2.34 to the sample) in
    // the note.
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025. Noon keeps an hour
    // of summer time from moving the date.
    t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 12;
    plat::SetClock(plat::Clock::from_time_t(std::mktime(&t)));
    p.OnChooseColor();
    ASSERT_EQ(host.opened.size(), 1u);
    auto* color = dynamic_cast<CColorChild*>(host.opened[0].get());
    ASSERT_TRUE(color);
    // The note holds text 191 as its label and the difference with one decimal, so 2.34 appears as
    // 2.3.
    EXPECT_NE(color->GetFormula()->m_strNote.find("T191: 2.3\r\n"), std::string::npos)
        << color->GetFormula()->m_strNote << " Lab " << p.MeasuredLab()[0] << " " << p.MeasuredLab()[1] << " "
        << p.MeasuredLab()[2];
    EXPECT_EQ(color->GetFormula()->m_strDate, "5/3/2025");
    EXPECT_TRUE(color->m_bEditable);
}

TEST_F(FormulaList, ADemoMatchThroughTheProgramsLinkKeepsTheSampleTheCanAndTheBase)
{
    // The links must be in place before Open, since the page asks for the calculator's data while
    // it opens.
    InstallMatchLinks(app());
    calclink::TheLimits().simulatedPauseMs = 0;
    // A pale green sample: more reflection in the middle of the spectrum.
    std::vector<double> green(31);
    for (size_t i = 0; i < green.size(); ++i)
        green[i] = i >= 8 && i <= 17 ? 75.0 : 45.0;
    CFormulaChild& p = Open(green);
    ASSERT_TRUE(p.Button(3600)->isEnabled());
    const double* lab = p.MeasuredLab();
    ASSERT_LT(lab[1], -5); // green indeed
    int sizes = 0;
    // Counts the cans by their visible buttons, of which there are at most 8.
    while (sizes < 8 && p.SizeButton(sizes)->isVisibleTo(&p))
        ++sizes;
    ASSERT_GE(sizes, 2) << "the demo product needs two cans";
    // The first entry stands for any base, so two real bases make three entries.
    ASSERT_GE(p.BaseList()->count(), 3) << "the demo product needs two bases";
    struct Case {
        bool fixedBase;
        int size;
    };
    // The first round leaves the base to the matcher and takes the first can; the second fixes the
    // last base and takes the last can, so an ignored choice would show up.
    for (const Case c : {Case{false, 0}, Case{true, sizes - 1}}) {
        SCOPED_TRACE(c.fixedBase);
        // Drops the colour page of the previous round, so that the count of one below holds in
        // both.
        host.opened.clear();
        const int baseItem = p.BaseList()->count() - 1; // the last base, not the first
        if (c.fixedBase) {
            p.OnManualSelection();
            p.BaseList()->setCurrentIndex(baseItem);
        } else {
            p.OnAutoSelection();
        }
        p.OnCanSize(c.size);
        p.Button(3600)->click(); // "New formula"
        ASSERT_EQ(host.opened.size(), 1u);
        auto* color = dynamic_cast<CColorChild*>(host.opened[0].get());
        ASSERT_TRUE(color);
        const CFormulaRec& f = *color->GetFormula();
        // The formula keeps the measured colour of the sample itself, not the colour that the
        // match arrives at.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(f.m_Color.Lab[k], lab[k], 1e-6) << k;
        const CProductRec& product = *app().GetProduct(app().m_nCurProduct);
        char pack[64];
        // %g leaves out needless zeros, so a size of 2.50 is expected as 2.5 before the unit.
        std::snprintf(pack, sizeof pack, "%g %s", StrToDouble(product.m_strSizes[c.size]),
                      product.m_strUnitDescr.c_str());
        EXPECT_EQ(f.m_strPack, pack);
        // The formula records how its base was found: 1 for automatic, 2 for a fixed base.
        EXPECT_EQ(f.m_nAlgorithm, c.fixedBase ? 2 : 1);
        if (c.fixedBase) {
            EXPECT_EQ(RecText(f.m_Color.Base), p.BaseList()->itemText(baseItem).toStdString());
        }
        EXPECT_FALSE(IsBlank(RecText(f.m_Color.Dye[0])));
    }
}

TEST_F(FormulaList, TheMatchingLinksGiveCalculatorDataAndNewFormulas)
{
    // Unconnected: no calculator data, and a new formula cannot be made.
    {
        CFormulaChild& p = Open();
        EXPECT_TRUE(p.Button(3600)->isEnabled());
        p.OnMatch();
        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked().back().text, "T207");
    }
    int matched = 0;
    // Mode 0 asks for the calculator's data, which replaces the product's own colorants, bases and
    // sizes on the page. Other modes fail here, which sends a new formula on to the full link.
    TheMatchLinks().matchSimulated = [&](int mode, CProductRec& product, CFormulaRec&) {
        if (mode == 0) {
            product.CalcInfoLoaded = 1;
            product.CalcColorantCount = 2;
            product.CalcColorants[0] = "TW";
            product.CalcColorants[1] = "BK";
            product.CalcBaseCount = 1;
            product.CalcBases[0] = "M";
            product.CalcSizeCount = 2;
            product.CalcSizes[0] = 1000;
            product.CalcSizes[1] = 4000;
            product.CalcSizeUnit = "L";
            return 0;
        }
        return -1; // new formulas take the full form below
    };
    TheMatchLinks().matchSimulatedFull = [&](int, CMatchRequest&, const double*, CProductRec&, CFormulaRec& formula) {
        ++matched;
        SetRecText(formula.m_Color.Dye[0], "TW");
        formula.m_Color.Quantity[0] = 5;
        formula.m_Color.BaseQuantity = 1000;
        return 0;
    };
    CFormulaChild& p = Open();
    int shown = 0;
    for (int n = 0; n < 32; ++n)
        shown += p.ColorantButton(n)->isVisibleTo(&p);
    EXPECT_EQ(shown, 2);
    // The entry for any base and the calculator's single base M.
    EXPECT_EQ(p.BaseList()->count(), 2);
    EXPECT_TRUE(p.SizeButton(1)->isVisibleTo(&p));
    EXPECT_FALSE(p.SizeButton(2)->isVisibleTo(&p));
    CMatchRequest r;
    ASSERT_TRUE(p.GetMatchRequest(r));
    // Automatic selection: no base is fixed, so the index is -1, and the first can is chosen.
    EXPECT_EQ(r.BaseFixed, 0u);
    EXPECT_EQ(r.SizeIndex, 0);
    EXPECT_EQ(r.BaseIndex, -1);
    // Manual selection with the calculator's base: its colorants only.
    p.OnManualSelection();
    // Entry 1 is base M, the first one after the entry for any base.
    p.BaseList()->setCurrentIndex(1);
    p.FillList();
    EXPECT_EQ(p.RowCodes(), std::vector<std::string>{"SAME"}); // base M, colorants TW and BK
    p.OnMatch();
    EXPECT_EQ(matched, 1);
    ASSERT_EQ(host.opened.size(), 1u);
    auto* color = dynamic_cast<CColorChild*>(host.opened[0].get());
    ASSERT_TRUE(color);
    // A new formula has no code of its own and takes the name given with the measurement.
    EXPECT_EQ(RecText(color->GetFormula()->m_Color.Code), "Customer door");
    EXPECT_TRUE(color->m_bModified);
}

// Edges are rounded, not widths: a cell runs from its own rounded edge to the next one, so cells
// meet without gaps although their sizes may differ by a pixel. At 100 by 60, row 5 starts at
// 37.5, rounded to 38, and ends at 45, which makes it 7 high.
TEST(ColorChipPanel, CellsAreRoundedToTheNearestPixel)
{
    struct Case {
        int width, height;
        int column, row;
        QRect cell;
    };
    // 100 / 8 = 12.5: the first edge is at 13 (half rounds up), not 12.
    for (const Case& c : {Case{100, 100, 1, 1, QRect(13, 13, 12, 12)}, Case{100, 60, 3, 5, QRect(38, 38, 12, 7)},
                          Case{99, 99, 7, 7, QRect(87, 87, 12, 12)}, Case{640, 400, 2, 2, QRect(160, 100, 80, 50)}}) {
        CColorChipPanel panel;
        ASSERT_TRUE(panel.Create(QRect(0, 0, c.width, c.height), nullptr, 2000, ""));
        // Chip takes the row first, whereas Case lists the column first.
        EXPECT_EQ(panel.Chip(c.row, c.column)->geometry(), c.cell) << c.width << "x" << c.height;
        // QRect::right() is the last pixel inside the rectangle, hence the 1. The last column has
        // to end exactly at the panel's width.
        EXPECT_EQ(panel.Chip(7, 7)->geometry().right() + 1, c.width);
    }
}
