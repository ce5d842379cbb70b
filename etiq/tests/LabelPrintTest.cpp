// Printed labels, read back from the PDF printer with pdftotext.
#include "etiq/tests/EtiqFixture.h"

#include "etiq/LabelPrinter.h"

#include <filesystem>
#include <QPrinter>

#include <climits>

namespace etiq::test {
namespace {

// Positions are in millimetres from the page's top left corner and fontHeight is in hundredths of
// a millimetre, so 480 is expected to come out 4.8 mm high. The alignment says which part of the
// text x refers to: 0 the left edge, 1 the middle, 2 the right edge.
struct Placed {
    const char* text;
    int alignment, x, y, fontHeight;
};

class PrintTest : public EtiqTest {
protected:
    // Prints the fields (all printed unless `hidden`) on the PDF printer.
    PdfText PrintFields(const std::vector<Placed>& placed, int orientation, int copies = 1,
                        const char* hidden = nullptr)
    {
        // A test may call this more than once, so fields from the previous call must not reach the
        // next page.
        fields_.clear();
        for (const Placed& p : placed) {
            CLabelField f;
            f.Text = p.text;
            f.Alignment = p.alignment;
            f.X = p.x;
            f.Y = p.y;
            f.FontHeight = p.fontHeight;
            fields_.push_back(f);
        }
        // The hidden field lies well inside the page, so its absence from the PDF comes from Print
        // = 0 and not from its position.
        if (hidden) {
            CLabelField f;
            f.Text = hidden;
            f.Print = 0;
            f.X = 10;
            f.Y = 10;
            fields_.push_back(f);
        }
        // Pointers are collected only once fields_ is complete. Taken during the loops above, they
        // would dangle as soon as push_back moved the vector's storage.
        std::vector<const CLabelField*> list;
        for (const CLabelField& f : fields_)
            list.push_back(&f);
        CLabelPrinter printer;
        // An empty name selects the test's PDF printer. Its paper is given in tenths of a
        // millimetre, 2100 being the 210 mm of A4.
        printer.QueryPaper({});
        EXPECT_EQ(printer.PaperName, "A4");
        EXPECT_EQ(printer.PaperWidth, 2100);
        EXPECT_EQ(printer.PaperLength, 2970);
        // A printer that makes copies itself is handed one page, so 1 is expected. Otherwise each
        // copy is a page of its own, and 3 copies give 3.
        EXPECT_EQ(printer.Print(list, orientation, copies), printer.Printer()->supportsMultipleCopies() ? 1 : copies);
        return ReadPdf(Pdf());
    }

    // Owns the fields that the pointers passed to Print refer to.
    std::vector<CLabelField> fields_;
};

TEST_F(PrintTest, FieldsSitAtTheirPositionsOnPortraitAndLandscapePages)
{
    const std::vector<Placed> placed = {
        {"Sinistra", 0, 20, 30, 480},
        {"Centrato", 1, 50, 60, 240},
        {"Destra", 2, 80, 90, 700},
        {"Fuori", 5, 35, 120, 480}, // no such alignment: drawn as left aligned
    };
    for (int orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        // Without this the second round could read the portrait PDF left by the first.
        std::filesystem::remove_all(dir / "pdf");
        const PdfText pdf = PrintFields(placed, orientation, 1, "Nascosto");
        ASSERT_EQ(pdf.pages.size(), 1u);
        EXPECT_NEAR(pdf.pages[0].width, orientation == 1 ? 210 : 297, 0.5);
        EXPECT_NEAR(pdf.pages[0].height, orientation == 1 ? 297 : 210, 0.5);
        for (const Placed& p : placed) {
            SCOPED_TRACE(p.text);
            const Word w = pdf.Line(QString::fromLatin1(p.text));
            ASSERT_FALSE(w.text.isEmpty());
            // Picks the edge that x stands for. "Centrato" at 50 must have its middle at 50 mm,
            // "Destra" at 80 must end at 80 mm, and "Fuori" with alignment 5 must start at 35 mm.
            const double anchor = p.alignment == 1 ? (w.left + w.right) / 2 : p.alignment == 2 ? w.right : w.left;
            EXPECT_NEAR(anchor, p.x, 0.5);
            EXPECT_NEAR(w.top, p.y, 0.5);
            // The cell height is FontHeight / 10 tenths of a millimetre.
            EXPECT_NEAR(w.bottom - w.top, p.fontHeight / 100.0, 0.5);
        }
        EXPECT_FALSE(pdf.Has(QStringLiteral("Nascosto")));
    }
}

TEST_F(PrintTest, LandscapeReachesPastThePortraitWidth)
{
    // 250 mm is beyond the 210 mm portrait width but within the 297 mm of landscape, so clipping
    // to the unrotated page would lose this text.
    const PdfText pdf = PrintFields({{"Lontano", 0, 250, 180, 480}}, 2);
    const Word w = pdf.Line(QStringLiteral("Lontano"));
    EXPECT_NEAR(w.left, 250, 0.5);
    EXPECT_NEAR(w.top, 180, 0.5);
}

TEST_F(PrintTest, AccentedTextsPrintAsWritten)
{
    // The bytes are Windows-1252, where 0x80 is the euro sign. The literal is split because a hex
    // escape swallows every hex digit after it: the "a" and the "5" would otherwise become part of
    // the escapes before them.
    const PdfText pdf = PrintFields({{"Qualit\xE0 Tr\xE8s \xC7"
                                      "a \x80"
                                      "5",
                                      0, 10, 10, 480}},
                                    1);
    EXPECT_EQ(pdf.Line(QStringLiteral("Qualità")).text, QStringLiteral("Qualità Très Ça €5"));
}

TEST_F(PrintTest, CopiesBecomePagesOnAPrinterWithoutCopies)
{
    const PdfText pdf = PrintFields({{"Copia", 0, 10, 10, 480}}, 1, 3);
    // Fatal on purpose, since the loop below asks for pages 0 to 2.
    ASSERT_EQ(pdf.pages.size(), 3u);
    for (int page = 0; page < 3; ++page)
        EXPECT_NEAR(pdf.Line(QStringLiteral("Copia"), page).left, 10, 0.5) << page;
}

TEST_F(PrintTest, WildLayoutValuesPrintWithoutHarm)
{
    // Extreme heights and coordinates share one page with an ordinary field. That field must still
    // land at 15 mm, and the one at INT_MAX must leave no text; the others only have to let the
    // job finish with its usual result.
    const PdfText pdf = PrintFields({{"Zero", 0, 10, 10, 0},
                                     {"Enorme", 0, 10, 100, 100000},
                                     {"Negativo", 0, 10, 50, -480},
                                     {"Lontano", 0, INT_MAX, 20, 480},
                                     {"Sopra", 1, INT_MIN, INT_MIN, 480},
                                     {"Visibile", 0, 15, 250, 480}},
                                    1);
    EXPECT_NEAR(pdf.Line(QStringLiteral("Visibile")).left, 15, 0.5);
    EXPECT_FALSE(pdf.Has(QStringLiteral("Lontano")));
}

TEST_F(PrintTest, NoPrinterPrintsNothing)
{
    // Set before QueryPaper, which then ends up without a printer even though a name is given.
    setenv("TESSORA_NO_PRINTERS", "1", 1);
    CLabelPrinter printer;
    printer.QueryPaper(QStringLiteral("Anything"));
    EXPECT_EQ(printer.Printer(), nullptr);
    EXPECT_EQ(printer.PaperWidth, 0);
    CLabelField f;
    EXPECT_EQ(printer.Print({&f}, 1, 1), 0);
}

TEST_F(PrintTest, PrinterThatCannotStartTheDocumentPrintsNothing)
{
    CLabelPrinter printer;
    printer.QueryPaper({});
    // Shows that a printer was found, so the 0 below comes from the failed start and not from a
    // missing printer as in the test above.
    ASSERT_NE(printer.Printer(), nullptr);
    // The folder the printer writes to is gone when printing starts.
    std::filesystem::remove_all(dir / "pdf");
    // A plain file under the folder's name also keeps the folder from being created again.
    dir.Write("pdf", "a file where the folder should be");
    CLabelField f;
    EXPECT_EQ(printer.Print({&f}, 1, 1), 0);
}

} // namespace
} // namespace etiq::test
