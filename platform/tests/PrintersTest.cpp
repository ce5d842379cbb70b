// The printer stand-ins: numbered PDF files, or no printer at all.
#include "platform/qt/printers.h"

#include "platform/testing/TempDir.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Qt allows one application object per process, so it is made on first use and kept for later
// tests. QApplication holds a reference to argc and uses argv for its whole life, hence the
// statics.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

class PrintersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // The folder "out/labels" does not exist yet; the files are expected in it all the same.
        setenv("TESSORA_PRINT_PDF", (dir / "out/labels").c_str(), 1);
        // A value set outside the tests would hide the PDF printer.
        unsetenv("TESSORA_NO_PRINTERS");
    }
    void TearDown() override
    {
        unsetenv("TESSORA_PRINT_PDF");
        unsetenv("TESSORA_NO_PRINTERS");
    }
    plat::test::TempDir dir;
};

TEST_F(PrintersTest, PdfPrinterWritesNumberedA4Files)
{
    ASSERT_TRUE(plat::PrintersAvailable());
    // The second round must get number 2 because the first has left its file behind.
    for (int n = 1; n <= 2; ++n) {
        QPrinter printer;
        ASSERT_TRUE(plat::SelectPrinter(printer, QStringLiteral("Any name")));
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(printer.outputFileName().toStdString(), dir / ("out/labels/print-000" + std::to_string(n) + ".pdf"));
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
        // Page and paper are equal, so drawing reaches the edge without margins.
        EXPECT_EQ(printer.pageRect(QPrinter::Millimeter), printer.paperRect(QPrinter::Millimeter));
        QPainter painter(&printer);
        painter.drawText(10, 10, QStringLiteral("x"));
        // Ending the painter completes the PDF.
        EXPECT_TRUE(painter.end());
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "out/labels/print-0002.pdf"));
}

TEST_F(PrintersTest, NoPrintersHidesEveryPrinter)
{
    // SetUp has left TESSORA_PRINT_PDF set, so this also shows which of the two variables wins.
    setenv("TESSORA_NO_PRINTERS", "1", 1);
    EXPECT_FALSE(plat::PrintersAvailable());
    QPrinter printer;
    // A name set beforehand shows that a failed selection leaves the printer as it was.
    printer.setOutputFileName(QStringLiteral("kept.pdf"));
    EXPECT_FALSE(plat::SelectPrinter(printer));
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("kept.pdf"));
}

} // namespace
