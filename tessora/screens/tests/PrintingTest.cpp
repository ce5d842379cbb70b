// Printing: label sheets, the formula book and the colour page's print
// command, printed for real to PDF and read back with pdftotext.
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/FormulaBook.h"
#include "tessora/screens/LabelSheet.h"
#include "tessora/screens/PrintDialogs.h"
#include "tessora/screens/tests/DialogDriver.h"
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/qt/printers.h"
#include "platform/testing/ScopedEnv.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/ProductRec.h"
#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/testing/PdfText.h"

#include <gtest/gtest.h>

#include <ctime>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Word = plat::test::PdfWord;
// A word carries its page, counted from 1, and its box. The checks below compare the box with
// sheet measures in millimetres, with y growing downwards from the top of the page.
std::vector<Word> PdfWords(const QString& pdf) { return plat::test::PdfWords(pdf.toStdString()); }
int PdfPages(const QString& pdf) { return plat::test::PdfPages(pdf.toStdString()); }

// Takes the first exact match in the order of the list; page 0 means whichever page comes first.
// The result points into the caller's vector, so a word that is read later needs a vector that
// outlives it. With a temporary vector, just the null test is usable.
const Word* Find(const std::vector<Word>& words, const std::string& text, int page = 0)
{
    for (const Word& w : words)
        if (w.text == text && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}

// Sorted by file name. The printer numbers its files with leading zeros, so index n is the n-th
// job printed into the folder. A missing folder gives an empty list.
QStringList Pdfs(const QString& dir)
{
    QStringList out;
    for (const QString& f : QDir(dir).entryList({"*.pdf"}, QDir::Files, QDir::Name))
        out << dir + "/" + f;
    return out;
}

CFormulaRec Formula()
{
    CFormulaRec f;
    f.m_strProduct = "Interior matt";
    f.m_strDate = "03/02/2026";
    f.m_strNote = "two coats";
    f.m_strCustomer = "Rossi";
    std::strcpy(f.m_Color.Code, "RAL1015");
    std::strcpy(f.m_Color.Base, "P");
    return f;
}

// Slot 1 stays empty between two used colorants, so a reader has to skip gaps and not stop at the
// first one. Flag 2 marks quantities in hundredths: 1250 reads as 12.5 and 75 as 0.75. The base
// quantity is in thousandths, 2500 for 2.5 LT.
COLORREC Record()
{
    COLORREC r{};
    r.BaseQuantity = 2500;
    std::strcpy(r.BaseUnit, "LT");
    std::strcpy(r.Dye[0], "YO");
    std::strcpy(r.Dye[2], "BK");
    r.Quantity[0] = 1250;
    r.Quantity[2] = 75;
    r.Flags = 2;
    return r;
}

// Measures are in tenths of a millimetre: 10 mm above the first row, 5 mm to the left, labels of
// 70 by 37 mm. The pitch equals the label size, so neighbours touch and label (row, column) starts
// at 5 + 70 * column, 10 + 37 * row.
LABELLAYOUT Sheet(int cols, int rows, bool bottomUp)
{
    LABELLAYOUT l;
    l.MargineSup = 100;
    l.MargineSx = 50;
    l.PassoOrizz = 700;
    l.PassoVert = 370;
    l.Larghezza = 700;
    l.Altezza = 370;
    l.NumeroOrizz = cols;
    l.NumeroVert = rows;
    l.MargineInt = 0;
    l.BottomUp = bottomUp;
    return l;
}

} // namespace

// Labels are numbered from 0, row by row. The walk gives one list of labels per page and moves the
// start to the label after the last one used, wrapping at the end of the sheet.
TEST(LabelSheetTest, TheWalkTakesLabelsPageByPage)
{
    struct Case {
        const char* name;
        LABELLAYOUT layout;
        int start, count;
        std::vector<std::vector<int>> pages;
        int next;
    };
    LABELLAYOUT none = Sheet(0, 4, false);
    LABELLAYOUT flat = Sheet(3, 4, false);
    flat.Altezza = 0;
    // In the first case a sheet of 12 is walked downwards: labels 5 to 0 use up six of the eight,
    // a new page begins at 11, then 10, and 9 is next. A start outside 0 to 11 falls back to the
    // first label of the walk, which is 0 top-down and 11 bottom-up. A layout without room for a
    // label gives no pages.
    const Case cases[] = {
        {"bottom-up from 5", Sheet(3, 4, true), 5, 8, {{5, 4, 3, 2, 1, 0}, {11, 10}}, 9},
        {"top-down from 10", Sheet(3, 4, false), 10, 4, {{10, 11}, {0, 1}}, 2},
        {"ends on the last label", Sheet(3, 4, false), 9, 3, {{9, 10, 11}}, 0},
        {"a stored start off the sheet", Sheet(3, 4, false), 40, 2, {{0, 1}}, 2},
        {"a negative start bottom-up", Sheet(3, 4, true), -3, 1, {{11}}, 10},
        {"no labels", none, 0, 3, {}, 0},
        {"labels of no height", flat, 0, 3, {}, 0},
        {"nothing asked", Sheet(3, 4, false), 4, 0, {}, 4},
    };
    for (const Case& c : cases) {
        int start = c.start;
        // The walk writes the new start through the pointer, so this call has to come before the
        // check of start.
        EXPECT_EQ(LabelWalk(c.layout, &start, c.count), c.pages) << c.name;
        EXPECT_EQ(start, c.next) << c.name;
    }
}

// Names match without regard to case and may be cut short; the first known name that begins with
// the given text wins, so D finds DATA. An unknown name is replaced by itself, and a placeholder
// that is never closed leaves the text as it was. A second placeholder in the same text stays
// unexpanded.
TEST(LabelSheetTest, TheFirstPlaceholderIsReplaced)
{
    const CFormulaRec f = Formula();
    const COLORREC r = Record();
    const LabelValues v{&f, &r, "17/12/2026"};
    const std::pair<const char*, const char*> cases[] = {
        {"$(nome)", "Interior matt"},
        {"Name: $(NOM)!", "Name: Interior matt!"},
        {"$(D)", "03/02/2026"}, // DATA comes before DATASTAMPA
        {"$(DATASTAMPA)", "17/12/2026"},
        {"$(XYZ)", "XYZ"},
        {"$(BASE) and $(NOTE)", "P and $(NOTE)"},
        {"$(CONFEZ)", "2.5 LT"},
        {"$(FORMULA)", "YO 12.5 - BK 0.75"},
        {"$(CLIENTE) $(CODICE)", "Rossi $(CODICE)"},
        {"$()", ""},
        {"$(  ", "$(  "},
        {"open $(NOME", "open $(NOME"},
        {"nested $(a(b)) end", "nested a(b) end"},
        {"no placeholder", "no placeholder"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(ExpandPlaceholder(text, v), want) << text;

    // Without flag 2 the same quantities are whole numbers, so 1250 is no longer divided by 100.
    COLORREC whole = r;
    whole.Flags = 0;
    EXPECT_EQ(ExpandPlaceholder("$(FORMULA)", {&f, &whole, ""}), "YO 1250 - BK 75");
    // With no formula and no record behind it, a known name expands to nothing and the text around
    // it is kept.
    EXPECT_EQ(ExpandPlaceholder("[$(NOME)]", {}), "[]");
}

// Layouts are read from section 0 upwards until one is missing: Layout3 lies behind the gap at 2
// and is not found, which leaves two.
TEST(LabelSheetTest, LayoutsTakeTheirDefaultsAndLinesTheirFields)
{
    QTemporaryDir dir;
    const std::string ini = dir.filePath("LABELS.INI").toStdString();
    QFile f(QString::fromStdString(ini));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Blanks around a field are dropped, so " 1 " reads as 1. The style fields 257 and 256 try the
    // low byte: 257 leaves 1, which is on, and 256 leaves 0, which is off.
    f.write("[Layout0]\r\nNome=Bare\r\n[Layout1]\r\nNome=Top\r\nBottomUp=0\r\nNumeroOrizz=3\r\nNumeroVert=x\r\n"
            "Riga0=$(CODICE) ; 1 ;50;700;257;256;Liberation Serif;7;8;9;10\r\nRiga1=plain\r\n[Layout3]\r\nNome=Gap\r\n");
    f.close();
    // The file was written past the profile functions, so their cache is dropped before the
    // layouts are read through them.
    plat::ProfileFlushCache();
    const auto layouts = ReadLabelLayouts(ini);
    ASSERT_EQ(layouts.size(), 2u);
    const LABELLAYOUT& bare = layouts[0].layout;
    for (int v : {bare.MargineSup, bare.MargineSx, bare.MargineInt, bare.PassoOrizz, bare.PassoVert, bare.Larghezza,
                  bare.Altezza, bare.NumeroOrizz, bare.NumeroVert})
        EXPECT_EQ(v, 10);
    EXPECT_EQ(bare.BottomUp, 1);
    // The default start follows the direction. Bottom-up begins at the last label, 10 * 10 - 1 =
    // 99 with the default counts; the top-down layout below begins at 0.
    EXPECT_EQ(bare.LblStart, 99);
    EXPECT_EQ(layouts[1].layout.LblStart, 0);
    EXPECT_EQ(layouts[1].layout.NumeroVert, 0); // not a number
    // A count that is not a number becomes 0, not the default of 10, and a sheet with no rows
    // cannot be printed.
    EXPECT_FALSE(LayoutPrintable(layouts[1].layout));

    const CFormulaRec formula = Formula();
    // The record may be null here because the line asks for the colour's code, which comes from
    // the formula.
    const auto lines = ReadLabelLines(ini, 1, {&formula, nullptr, ""});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "RAL1015");
    EXPECT_EQ(lines[0].flags, 1);
    EXPECT_EQ(lines[0].height, 50);
    EXPECT_EQ(lines[0].weight, 700);
    EXPECT_TRUE(lines[0].italic);
    EXPECT_FALSE(lines[0].underline); // 256: only the low byte counts
    EXPECT_EQ(lines[0].face, "Liberation Serif");
    EXPECT_EQ(lines[1].text, "plain");
    // A line with nothing but text is still accepted; its missing numbers read as 0.
    EXPECT_EQ(lines[1].height, 0);

    // The start goes into the layout's own section, so reading the layouts again shows 7 in place
    // of the default 0.
    EXPECT_TRUE(WriteLabelStart(ini, 1, 7));
    EXPECT_EQ(ReadLabelLayouts(ini)[1].layout.LblStart, 7);
}

TEST(LabelSheetTest, LabelsPrintWhereTheSheetPutsThem)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // The folder has to be in the environment before SelectPrinter runs, since that call directs
    // the printer to a PDF there.
    plat::test::ScopedEnv pdf("TESSORA_PRINT_PDF", dir.path().toStdString());
    ASSERT_TRUE(plat::SelectPrinter(printer));
    LABELLAYOUT l = Sheet(3, 4, false);
    // An inner margin of 2 mm on each side leaves 33 mm of the 37 mm height for the lines.
    l.MargineInt = 20;
    // Heights are tenths of a millimetre too. Alpha and Beta take 5 mm each, so Gamma starts at 10
    // of the 33 mm and is drawn although its 30 mm run over. The fourth line would start at 40,
    // outside the label.
    std::vector<CLabelLine> lines = {CLabelLine::Parse("Alpha;0;50;400;0;0;Arial"),
                                     CLabelLine::Parse("Beta;2;50;700;0;0;Arial"),
                                     CLabelLine::Parse("Gamma;0;300;400;0;0;Arial"),
                                     CLabelLine::Parse("Never;0;50;400;0;0;Arial")};
    int start = 10;
    // Starting at 10 on a sheet of 12, the four labels are 10 and 11, then 0 and 1 on a new page.
    // The return value counts labels, not pages, and the start moves on to 2.
    EXPECT_EQ(PrintSheet(printer, l, lines, &start, 4, false), 4);
    EXPECT_EQ(start, 2);
    const QString file = Pdfs(dir.path()).value(0);
    EXPECT_EQ(PdfPages(file), 2);
    const auto words = PdfWords(file);
    // Label 10: row 3, column 1; its inner rectangle starts 2 mm in.
    const Word* alpha = Find(words, "Alpha", 1);
    ASSERT_TRUE(alpha);
    // Left margin 5, one column of 70 and the inner margin of 2 put the text at 77 mm.
    EXPECT_NEAR(alpha->x0, 5 + 70 + 2, 0.6);
    // The line's box runs from 10 + 3 * 37 + 2 = 123 mm to 128 mm, and the word has to lie within
    // it.
    EXPECT_GT(alpha->y0, 10 + 3 * 37 + 2 - 0.3);
    EXPECT_LT(alpha->y1, 10 + 3 * 37 + 2 + 5 + 0.3);
    const Word* beta = Find(words, "Beta", 1);
    ASSERT_TRUE(beta);
    // Flag 2 aligns to the right edge of the inner rectangle: 5 + 140 - 2 = 143 mm.
    EXPECT_NEAR(beta->x1, 5 + 2 * 70 - 2, 0.6); // right-aligned
    EXPECT_GT(beta->y0, alpha->y1 - 0.5);
    // A line that starts inside the label is drawn whole; the next starts
    // below it and is not.
    EXPECT_TRUE(Find(words, "Gamma", 1));
    EXPECT_FALSE(Find(words, "Never"));
    // Labels 0 and 1 on the second page.
    const Word* second = Find(words, "Alpha", 2);
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->x0, 5 + 2, 0.6);
    // Subtracting each label's own row offset leaves the position inside the label, which has to
    // be the same in row 0 and in row 3.
    EXPECT_NEAR(second->y0 - 10 - 2, alpha->y0 - 10 - 3 * 37 - 2, 0.3);
}

// A test print needs no lines: each label shows its place in the walk, so the numbers reveal the
// direction as well as the position.
TEST(LabelSheetTest, ATestPrintNumbersEveryLabelOfOneSheet)
{
    QTemporaryDir dir;
    plat::test::ScopedEnv pdf("TESSORA_PRINT_PDF", dir.path().toStdString());
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(plat::SelectPrinter(printer));
    LABELLAYOUT l = Sheet(3, 7, true);
    // Seven rows of three, bottom-up, start at label 20. Starting there with a count of 21 fills
    // exactly one page; starting elsewhere would spill onto a second.
    int start = FirstLabelOfWalk(l);
    EXPECT_EQ(PrintSheet(printer, l, {}, &start, LabelCount(l), true), 21);
    const QString file = Pdfs(dir.path()).value(0);
    EXPECT_EQ(PdfPages(file), 1);
    const auto words = PdfWords(file);
    for (int n = 1; n <= 21; ++n)
        EXPECT_TRUE(Find(words, std::to_string(n))) << n;
    // Bottom-up: number 1 sits on the last label (row 6, column 2).
    const Word* one = Find(words, "1");
    ASSERT_TRUE(one);
    // Label 20 is in row 6, column 2, so its left edge is at 145 mm and its top at 232 mm.
    EXPECT_GT(one->x0, 5 + 2 * 70);
    EXPECT_GT(one->y0, 10 + 6 * 37);
}

namespace {

// An installation with the demo machines and a fresh output folder for each test. Machines live
// from SetUp to TearDown, so tests may change a machine's fields without restoring them.
class PrintingTest : public ::testing::Test {
protected:
    // DemoMachines has to be static because it runs to build inst, before the members exist. Web
    // content is turned off so that pages can be created on a stub host.
    PrintingTest() : inst(DemoMachines()) { CWebWnd::s_webEnabled = false; }
    static std::string DemoMachines()
    {
        QFile f(QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/MACHINES.INI");
        // A file that cannot be opened gives an empty text, and the tests that need a machine then
        // stop at their own assertion.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    void SetUp() override
    {
        inst.App().m_Machines.MakeObjects(
            [](ConfiguredMachine& e) {
                // The pointer carries its own deleter, so the machine is destroyed by the code
                // that created it. An unknown kind gives null and skips the configuration.
                MachinePtr p(CreateMachine(e.kind.c_str()), [](CMachine* m) { delete m; });
                if (p) {
                    p->Configure(e);
                    // What the object says about itself is copied back to its entry, after
                    // Configure, so that later code can ask the entry.
                    e.dispenser = p->IsDispenser() != FALSE;
                    e.balance = p->IsBalance() != FALSE;
                }
                return p;
            },
            inst.App().Settings());
        inst.App().m_nCurProduct = 0; // the interior matt, 2.5 L first
    }
    void TearDown() override { inst.App().m_Machines.ReleaseObjects(); }
    ScreensInstallation inst;
    QTemporaryDir out;
};

} // namespace

// The table spans the width less a margin of 100 on both sides: 2000 - 200 = 1800. One column of
// 414 and seven of 198 add up to exactly 1800.
TEST(FormulaBookTest, ColumnsFollowTheirShares)
{
    const BookColumns s = ComputeBookColumns(2000, 10, false);
    EXPECT_EQ(s.x[0], 100);
    EXPECT_EQ(s.x[1], 100 + 414); // 0.23 of 1800
    EXPECT_EQ(s.x[2] - s.x[1], 198);
    EXPECT_EQ(s.x[8], 100 + 414 + 7 * 198);
    const BookColumns y = ComputeBookColumns(2000, 10, true);
    EXPECT_EQ(y.x[1] - y.x[0], 270);
    EXPECT_EQ(y.x[3] - y.x[2], 234);
    // Shares are cut to whole units, not rounded: 0.31 of 234 is 72.54 and gives 72. The three
    // following sub-columns of 53 end at 231, three units short of the column.
    EXPECT_EQ(y.s[1], 72); // 0.31 of 234
    EXPECT_EQ(y.s[4], 72 + 3 * 53);
    // A Y in either case selects the split columns, unless a D stands beside it.
    const std::pair<const char*, bool> flags[] = {{"Y", true}, {"yI", true}, {"YD", false}, {"d", false}, {"", false}};
    for (const auto& [f, want] : flags)
        EXPECT_EQ(BookUsesYLayout(f), want) << f;
}

// The code must be a plain file name. An empty code, a path separator of either kind or a step to
// the parent folder gives an empty path, so the archive read is one directly inside the given
// folder.
TEST(FormulaBookTest, OnlyAPlainProductCodeNamesAnArchive)
{
    EXPECT_EQ(BookArchivePath("/d/BIN/", "INTMATT"), "/d/BIN/INTMATT.BIN");
    for (const char* code : {"", "../INTMATT", "SUB/INTMATT", "/etc/passwd", "..", "A\\B"})
        EXPECT_EQ(BookArchivePath("/d/BIN/", code), "") << code;
}

TEST(FormulaBookTest, TheHeaderDateKeepsTheDaysLeadingZero)
{
    struct Case {
        int day, month, year;
        const char* text;
    };
    for (const Case& c : {Case{5, 3, 2025, "05 Mar 2025"}, Case{17, 12, 2026, "17 Dec 2026"}}) {
        std::tm t{};
        // Months count from 0 and years from 1900 in this structure. The other fields stay zero,
        // as the date text needs just these three.
        t.tm_mday = c.day, t.tm_mon = c.month - 1, t.tm_year = c.year - 1900;
        EXPECT_EQ(BookDate(t), c.text);
    }
}

TEST_F(PrintingTest, TheBookListsTheConvertibleColorsPageByPage)
{
    plat::test::ScopedEnv pdf("TESSORA_PRINT_PDF", out.path().toStdString());
    CMachine* machine = inst.App().GetCurrentMachine();
    ASSERT_TRUE(machine);
    // Ninety colours, enough for two pages; one has no base quantity and
    // cannot convert, one a name apart from its code.
    const std::string archive = inst.Dir() + "BIN/BOOK.BIN";
    // Codes run from C000 to C091. Record 1 is left out of the book for want of a base quantity,
    // so 91 rows are printed and the last code lands on page 2.
    for (int i = 0; i < 92; ++i) {
        COLORREC c{};
        std::snprintf(c.Code, sizeof c.Code, "C%03d", i);
        std::snprintf(c.Name, sizeof c.Name, "c%03d", i);
        std::strcpy(c.Base, "P");
        std::strcpy(c.Dye[0], "TW");
        std::strcpy(c.Dye[1], "BK");
        c.Quantity[0] = 100 + DWORD(i);
        c.Quantity[1] = 7;
        c.BaseQuantity = 1000;
        if (i == 1)
            c.BaseQuantity = 0;
        if (i == 2)
            std::strcpy(c.Name, "Sand");
        ASSERT_TRUE(ArchiveWriteRecord(archive, c));
    }
    BookJob job;
    job.archivePath = archive;
    job.title = "Tessora";
    job.date = "17 Dec 2026";
    job.header = "Shop book";
    job.product = "Interior matt emulsion";
    job.canText = "2.5 L";
    // The job borrows the machine and does not copy it, so the changes made to the machine further
    // down show in the later prints.
    job.machine = machine;
    job.canSize = 2.5;
    job.converter.m_dUnit = 1;
    job.converter.m_dFraction = 100;
    job.currency = "EUR";
    job.cents = true;
    job.text = [this](int n) { return inst.App().GetText(n); };
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(plat::SelectPrinter(printer));
    const int pages = PrintFormulaBook(printer, job);
    ASSERT_EQ(pages, 2);
    const QString file = Pdfs(out.path()).value(0);
    EXPECT_EQ(PdfPages(file), 2);
    const auto words = PdfWords(file);
    EXPECT_TRUE(Find(words, "C000", 1));
    EXPECT_FALSE(Find(words, "C001"));
    EXPECT_TRUE(Find(words, "Sand"));
    EXPECT_TRUE(Find(words, "C091", 2));
    EXPECT_TRUE(Find(words, "Shop", 2)); // the header again
    EXPECT_TRUE(Find(words, "EUR", 1));
    const Word* pageNumber = Find(words, "2", 2);
    ASSERT_TRUE(pageNumber);
    EXPECT_GT(pageNumber->x0, 150); // at the right
    // Rows stop 10 mm above the bottom; only the banner is lower.
    for (const Word& w : words) {
        // The banner's words are let through by their text. For the rest the limit is 297 - 10 =
        // 287 mm on an A4 page, plus 4.5 mm of slack for a row that begins just above it.
        if (w.text != "Olvaro" && w.text != "-" && w.text != "Tessora") {
            EXPECT_LT(w.y1, 297 - 10 + 4.5) << w.text;
        }
    }

    // Hidden prices keep the header, not the cells.
    job.hidePrice = true;
    // Each print gets a new printer, selected anew, and so its own PDF: this is the file at index
    // 1, and the Y print below is at index 2.
    QPrinter second(QPrinter::HighResolution);
    ASSERT_TRUE(plat::SelectPrinter(second));
    PrintFormulaBook(second, job);
    const auto hidden = PdfWords(Pdfs(out.path()).value(1));
    EXPECT_FALSE(Find(hidden, "EUR"));
    // Find compares single words, so this works as long as text 92 is one word.
    EXPECT_TRUE(Find(hidden, inst.App().GetText(92)));

    // Prices in cents.
    bool cents = false;
    // Looks at the first print, which still has its prices. The pattern covers the whole word and
    // wants two decimals, so 12.30 counts and 2.5 does not.
    for (const Word& w : words)
        cents |= QRegularExpression(R"(^\d+\.\d\d$)").match(QString::fromStdString(w.text)).hasMatch();
    EXPECT_TRUE(cents);

    // A Y machine of fraction 96: the colorant columns' sub-headers.
    job.hidePrice = false;
    machine->m_strFlags = "Y";
    // The sub-headers follow the fraction: the whole, 96, and its half, 48.
    machine->m_dFraction = 96;
    QPrinter yPrinter(QPrinter::HighResolution);
    ASSERT_TRUE(plat::SelectPrinter(yPrinter));
    EXPECT_EQ(PrintFormulaBook(yPrinter, job), 2);
    const auto yWords = PdfWords(Pdfs(out.path()).value(2));
    for (const char* sub : {"Y", "48", "96"}) {
        int n = 0;
        for (const Word& w : yWords)
            n += w.page == 1 && w.text == sub;
        // Five colorant columns give at least five of each. More are allowed because the same text
        // may also occur in a row.
        EXPECT_GE(n, 5) << sub; // one over each colorant column
    }

    // An archive that is not there prints an empty document.
    job.archivePath = inst.Dir() + "BIN/NONE.BIN";
    QPrinter third(QPrinter::HighResolution);
    ASSERT_TRUE(plat::SelectPrinter(third));
    EXPECT_EQ(PrintFormulaBook(third, job), 0);

    CFormulaRec converter;
    COLORREC a{}, outRec{};
    std::strcpy(a.Dye[0], "TW");
    a.Quantity[0] = 100;
    // A record is converted by its base quantity, so zero there is refused, as is a null source at
    // the end.
    EXPECT_FALSE(MakeBookRecord(&a, &outRec, converter, 2.5, machine)); // no base quantity
    a.BaseQuantity = 1000;
    EXPECT_TRUE(MakeBookRecord(&a, &outRec, converter, 2.5, machine));
    // With flag 2 clear, the result's quantities read as whole numbers.
    EXPECT_EQ(outRec.Flags & 2, 0u);
    EXPECT_FALSE(MakeBookRecord(nullptr, &outRec, converter, 2.5, machine));
}

// Covers several copies, a count of 0, which still prints one page, and the threaded option. The
// PDF is read right after OnPrint, so the file has to be finished on return in both modes.
TEST_F(PrintingTest, TheColorPagePrintsItsFormulaPageOnePagePerCopy)
{
    plat::test::ScopedEnv pdf("TESSORA_PRINT_PDF", out.path().toStdString());
    StubPageHost host;
    const struct {
        const char* copies;
        const char* thread;
        int pages;
    } cases[] = {{"3", "0", 3}, {"0", "0", 1}, {"2", "1", 2}};
    int files = 0;
    for (const auto& c : cases) {
        plat::test::ScopedEnv copies("TESSORA_PRINT_COPIES", c.copies);
        WritePrivateProfileString("Options", "PrintThread", c.thread, inst.App().m_strIniFile.c_str());
        auto page = std::make_unique<CColorChild>();
        CFormulaRec f = Formula();
        f.m_nProduct = 0;
        f.m_dUnit = 1;
        f.m_dFraction = 100;
        // The bar in a note stands for a line break; the check further down wants the second word
        // below the first.
        f.m_strNote = "first|second";
        f.m_Color.BaseQuantity = 2500;
        std::strcpy(f.m_Color.BaseUnit, "L");
        std::strcpy(f.m_Color.Dye[0], "TW");
        f.m_Color.Quantity[0] = 120;
        // The formula is set before the window is created, so the page starts with its colour in
        // place.
        ASSERT_TRUE(page->SetFormula(&f, 1, 0));
        ASSERT_TRUE(page->Create(&host, 2000, nullptr));
        // A modified colour would bring up the question about saving before the print choice.
        page->m_bModified = FALSE;
        // The driver has to be in place before OnPrint, because the choice dialog is answered
        // while that call is running. 1006 is the choice for the formula page.
        DialogDriver d;
        d.On("CPrintChoiceDlg", [](QDialog& dlg) {
            dlg.findChild<QRadioButton*>("1006")->setChecked(true);
            dlg.accept();
        });
        page->OnPrint();
        const QStringList pdfs = Pdfs(out.path());
        // Copies are pages of one document, so each case adds a single file, whatever its count.
        ASSERT_EQ(pdfs.size(), ++files) << c.copies;
        EXPECT_EQ(PdfPages(pdfs.back()), c.pages) << c.copies;
        const auto words = PdfWords(pdfs.back());
        const Word* code = Find(words, "RAL1015", 1);
        ASSERT_TRUE(code);
        const Word* first = Find(words, "first", 1);
        const Word* second = Find(words, "second", 1);
        ASSERT_TRUE(first && second);
        EXPECT_GT(second->y0, first->y1 - 0.2); // the note on two lines
        EXPECT_TRUE(Find(words, "TW", 1));      // the colorant table
        const Word* banner = Find(words, "Olvaro", 1);
        ASSERT_TRUE(banner);
        EXPECT_GT(banner->y0, 290);
        // The window must accept input again once printing is over, also after the threaded case.
        EXPECT_TRUE(page->window()->isEnabled());
    }

    // Cancelled: nothing printed.
    auto page = std::make_unique<CColorChild>();
    CFormulaRec f = Formula();
    ASSERT_TRUE(page->SetFormula(&f, 1, 0));
    ASSERT_TRUE(page->Create(&host, 2000, nullptr));
    page->m_bModified = FALSE;
    DialogDriver cancel;
    cancel.On("CPrintChoiceDlg", [](QDialog& dlg) { dlg.reject(); });
    page->OnPrint();
    EXPECT_EQ(Pdfs(out.path()).size(), size_t(files));
}

TEST_F(PrintingTest, TheLabelRoadFillsTheLibrarysTextFile)
{
    // The label's date is the program clock's.
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 5;
    day.tm_hour = 10;
    // Minus one lets mktime work out daylight saving itself, and ten in the morning keeps an
    // hour's shift from changing the day.
    day.tm_isdst = -1;
    plat::SetClock(plat::Clock::from_time_t(std::mktime(&day)));
    // A failed assertion leaves the test early; the destructor puts the real clock back in that
    // case too, so later tests do not run on this date.
    struct ClockBack {
        ~ClockBack() { plat::ResetClock(); }
    } clockBack;
    const std::string ini = inst.App().m_strIniFile;
    const std::string textFile = inst.Dir() + "labels.ini";
    WritePrivateProfileString("LabelPrint", "LabelPrint", "1", ini.c_str());
    WritePrivateProfileString("LabelPrint", "TextFile", textFile.c_str(), ini.c_str());
    WritePrivateProfileString("LabelPrint", "Library", (plat::ProgramDir() + "../bin/libovEtiq.so").c_str(),
                              ini.c_str());
    // An entry beyond those the label fills, set beforehand to show that the text file is updated
    // and not replaced.
    WritePrivateProfileString("Text", "Item7", "kept", textFile.c_str());
    StubPageHost host;
    auto page = std::make_unique<CColorChild>();
    CFormulaRec f = Formula();
    f.m_nProduct = 0;
    f.m_dUnit = 1;
    f.m_dFraction = 100;
    f.m_Color.BaseQuantity = 2500;
    std::strcpy(f.m_Color.BaseUnit, "LT");
    ASSERT_TRUE(page->SetFormula(&f, 1, 0));
    ASSERT_TRUE(page->Create(&host, 2000, nullptr));
    page->m_bModified = TRUE;
    // The formula does name a customer, Rossi, so the empty Item6 below comes from this flag and
    // not from missing data.
    page->m_bFromColorCard = TRUE;
    // Asked to save first: No prints without saving.
    DialogDriver d({IDNO});
    // Accepting without touching the choice takes the default, which is the label.
    d.On("CPrintChoiceDlg", [](QDialog& dlg) { dlg.accept(); });
    page->OnPrint();
    ASSERT_FALSE(d.Asked().empty());
    EXPECT_EQ(d.Asked()[0].kind, plat::PromptRequest::Message);
    plat::ProfileFlushCache();
    auto item = [&](const char* key) {
        char buf[256] = {};
        // The default "?" tells a missing entry from an empty one: Item6 has to be written, with
        // nothing in it.
        GetPrivateProfileString("Text", key, "?", buf, sizeof buf, textFile.c_str());
        return std::string(buf);
    };
    // The expected name is looked up in the profile, so the check holds whatever customer the
    // installation names.
    char customer[256] = {};
    GetPrivateProfileString("Revision", "Customer", "Ruvodesk", customer, sizeof customer,
                            inst.App().m_strProfile.c_str());
    EXPECT_EQ(item("Item0"), customer);
    EXPECT_EQ(item("Item1"), "Interior matt");
    EXPECT_EQ(item("Item2"), inst.App().GetText(490) + ": RAL1015");
    EXPECT_EQ(item("Item3"), "P");
    EXPECT_EQ(item("Item4"), "2.5 LT"); // no pack text: the can
    EXPECT_EQ(item("Item5"), "05/03/2026");
    EXPECT_EQ(item("Item6"), ""); // a colour-card colour has no customer
    EXPECT_EQ(item("Item7"), "kept");
    // The library's own dialog came up through the prompt seam.
    bool libraryDialog = false;
    for (const auto& r : d.Asked())
        libraryDialog |= r.kind == plat::PromptRequest::Dialog && r.dialog != "CPrintChoiceDlg";
    EXPECT_TRUE(libraryDialog);
}

// The start is kept in the dialog's layout and in the file. Both have to move after a successful
// print and stay put after a failed one, or labels would be wasted or printed twice.
TEST_F(PrintingTest, TheSheetMovesItsStartOnlyWhenLabelsWerePrinted)
{
    const std::string labels = inst.Dir() + "DATABASE/En/LABELS.INI";
    inst.WriteFile("DATABASE/En/LABELS.INI",
                   "[Layout0]\r\nNome=Small\r\nNumeroOrizz=3\r\nNumeroVert=4\r\nPassoOrizz=700\r\nPassoVert=370\r\n"
                   "Larghezza=700\r\nAltezza=370\r\nBottomUp=1\r\nLblStart=5\r\nRiga0=$(CODICE);1;50;400;0;0;Arial\r\n");
    plat::ProfileFlushCache();
    const QString folder = out.path() + "/pdf";
    plat::test::ScopedEnv pdf("TESSORA_PRINT_PDF", folder.toStdString());
    const CFormulaRec f = Formula();
    const COLORREC r = Record();
    {
        CLabelSheetDlg dlg;
        dlg.m_pFormula = &f;
        dlg.m_pDispense = &r;
        ASSERT_TRUE(dlg.Current());
        EXPECT_EQ(dlg.Current()->LblStart, 5);
        // Eight labels bottom-up from 5 on a sheet of 12 use 5 to 0, then 11 and 10 on a second
        // page, so the next start is 9.
        dlg.findChild<QLineEdit*>("1056")->setText("8");
        dlg.OnOK();
        EXPECT_EQ(dlg.Current()->LblStart, 9);
        EXPECT_EQ(PdfPages(Pdfs(folder).value(0)), 2);
        EXPECT_TRUE(Find(PdfWords(Pdfs(folder).value(0)), "RAL1015", 2));

        // The printer's folder turns into a file: the job cannot start.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dlg.OnOK();
        EXPECT_EQ(dlg.Current()->LblStart, 9);
    }
    plat::ProfileFlushCache();
    // Read back from disk after dropping the cache, to show that the file agrees with the dialog.
    EXPECT_EQ(ReadLabelLayouts(labels)[0].layout.LblStart, 9);

    // A count below one, or no layout at all: the beep.
    QFile::remove(folder);
    DialogDriver d;
    CLabelSheetDlg dlg;
    dlg.findChild<QLineEdit*>("1056")->setText("0");
    dlg.OnOK();
    EXPECT_EQ(d.Beeps(), 1);
    inst.WriteFile("DATABASE/En/LABELS.INI", "");
    plat::ProfileFlushCache();
    // A new dialog is needed to see the emptied file. With no layout to print, its buttons are
    // disabled from the start.
    CLabelSheetDlg empty;
    EXPECT_FALSE(empty.findChild<QPushButton*>("1")->isEnabled());
    EXPECT_FALSE(empty.findChild<QPushButton*>("1058")->isEnabled());
}
