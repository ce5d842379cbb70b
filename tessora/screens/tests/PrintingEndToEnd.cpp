// Printing in the real program, offscreen, on a copy of the demo
// installation, with every printer a PDF printer: a demo colour's formula
// page, labels on a sheet that move its first free label on, and the formula
// book of a demo product.
#include "e2e/harness/DemoTest.h"
#include "platform/testing/WaitFor.h"
#include "platform/testing/PdfText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QString Output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintingEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        pdf = root + "/pdf";
        env.insert("TESSORA_RUN_DIALOGS", "CPrintChoiceDlg,CLabelSheetDlg,CFormulaBookDlg");
        if (noPrinters) {
            env.insert("TESSORA_NO_PRINTERS", "1");
        } else {
            env.insert("TESSORA_PRINT_PDF", pdf);
            env.insert("TESSORA_PRINT_COPIES", "2");
        }
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    bool noPrinters = false;
    // The n-th PDF written (1 the first), once it is complete.
    QString WaitPdf(int n)
    {
        const QString file = pdf + QString::asprintf("/print-%04d.pdf", n);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(20000)) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
                f.seek(f.size() - 8);
                if (f.readAll().contains("%%EOF"))
                    return file;
            }
            QThread::msleep(100);
        }
        return {};
    }
    static int Pages(const QString& file)
    {
        const QString info = Output("pdfinfo", {file});
        const int at = info.indexOf("Pages:");
        return at < 0 ? -1 : info.mid(at + 6).trimmed().section('\n', 0, 0).toInt();
    }
    static QString Text(const QString& file) { return Output("pdftotext", {"-layout", file, "-"}); }
    using Word = plat::test::PdfWord;
    static std::vector<Word> Find(const QString& file, const char* text)
    {
        return plat::test::FindWords(plat::test::PdfWords(file.toStdString()), text);
    }

    QString pdf;
};

} // namespace

TEST_F(PrintingEndToEnd, FormulaPageLabelSheetAndFormulaBook)
{
    ASSERT_TRUE(Ask("colour INTMATT").startsWith("OK "));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    // The colour's code, which the printed page must show, reaches the page
    // through a posted notice: wait for it.
    QString code;
    QElapsedTimer waited;
    waited.start();
    while (code.isEmpty() && waited.elapsed() < plat::test::Scaled(answerMs)) {
        code = Ask("ctl page 2103").section("text=", 1).trimmed();
        if (code.isEmpty())
            QThread::msleep(50);
    }
    ASSERT_FALSE(code.isEmpty()) << "colour code not read: " << Ask("ctl page 2103").toStdString();

    // The formula page, two copies.
    ASSERT_EQ(Ask("click 2001 2024"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1006", "visible=1"));
    Ask("ctl dialog 1006 click");
    Ask("ctl dialog 1 click");
    const QString page = WaitPdf(1);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(Pages(page), 2);
    const QString text = Text(page);
    EXPECT_TRUE(text.contains("Olvaro - Tessora")) << text.toStdString();
    EXPECT_TRUE(text.contains(code)) << code.toStdString() << text.toStdString();
    EXPECT_TRUE(text.contains("Interior matt emulsion")) << text.toStdString();
    // Each copy is the same page: the banner at one place on both.
    const auto banner = Find(page, "Olvaro");
    ASSERT_EQ(banner.size(), 2u);
    EXPECT_EQ(banner[0].page, 1);
    EXPECT_EQ(banner[1].page, 2);
    EXPECT_NEAR(banner[0].x0, banner[1].x0, 0.5);
    EXPECT_NEAR(banner[0].y0, banner[1].y0, 0.5);
    // A picture of it for the documentation, when asked for.
    const QString docs = qEnvironmentVariable("TESSORA_PRINT_PICTURES");
    if (!docs.isEmpty())
        Output("pdftoppm", {"-png", "-r", "60", "-singlefile", page, docs + "/formula-page"});

    // Four labels on the first demo sheet (top-down from label 0).
    ASSERT_EQ(Ask("click 2001 2024"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1005", "visible=1"));
    Ask("ctl dialog 1 click");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1056", "visible=1"));
    EXPECT_TRUE(Ask("ctl dialog 1046").contains("text=PDF"));
    Ask("ctl dialog 1056 text 4");
    Ask("ctl dialog 1 click");
    const QString labels = WaitPdf(2);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(Pages(labels), 1);
    EXPECT_EQ(Text(labels).count("Interior matt emulsion"), 4) << Text(labels).toStdString();
    // Top-down from the first label of a sheet three across: a row of three,
    // then the fourth under the first.
    auto placed = Find(labels, "Interior");
    ASSERT_EQ(placed.size(), 4u);
    std::sort(placed.begin(), placed.end(), [](const Word& a, const Word& b) {
        return std::abs(a.y0 - b.y0) > 1 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    EXPECT_NEAR(placed[0].y0, placed[1].y0, 0.5);
    EXPECT_NEAR(placed[1].y0, placed[2].y0, 0.5);
    EXPECT_LT(placed[0].x0 + 50, placed[1].x0);
    EXPECT_LT(placed[1].x0 + 50, placed[2].x0);
    EXPECT_NEAR(placed[3].x0, placed[0].x0, 0.5);
    EXPECT_GT(placed[3].y0, placed[0].y0 + 20);
    Ask("ctl dialog 2 click");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1", "ERR"));
    QFile ini(work + "/DATABASE/En/LABELS.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(ini.readAll());
    EXPECT_TRUE(sheet.section("[Layout1]", 0, 0).contains("LblStart=4")) << sheet.toStdString();

    // The formula book of the interior matt from the colour choice page.
    ASSERT_EQ(Ask("click 2002 2010"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=none"));
    ASSERT_EQ(Ask("click 2000 2033"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CProdChild"));
    ASSERT_TRUE(WaitAnswer("eval page document.querySelectorAll('a.product').length", "3"));
    ASSERT_EQ(Ask("clickhref page EVENT:COD.INTMATT"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CChoiseChild"));
    ASSERT_EQ(Ask("click 2001 2024"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1143", "visible=1"));
    EXPECT_TRUE(Ask("ctl dialog 1140").contains("text=Demo dispenser"));
    Ask("ctl dialog 1143 text Shop book");
    Ask("ctl dialog 1 click");
    const QString book = WaitPdf(3);
    ASSERT_FALSE(book.isEmpty());
    const int bookPages = Pages(book);
    EXPECT_GT(bookPages, 5); // the whole card, about sixty colours a page
    const QString bookText = Text(book);
    EXPECT_TRUE(bookText.contains("Shop book")) << bookText.left(2000).toStdString();
    EXPECT_TRUE(bookText.contains(QString("Page %1").arg(bookPages)));
    // One page number a page, each at the same place.
    const auto numbers = Find(book, "Page");
    ASSERT_EQ(int(numbers.size()), bookPages);
    EXPECT_EQ(numbers.back().page, bookPages);
    EXPECT_NEAR(numbers.front().y0, numbers.back().y0, 0.5);
    EXPECT_TRUE(bookText.contains("Interior matt emulsion"));
    if (!docs.isEmpty())
        Output("pdftoppm", {"-png", "-r", "60", "-f", "1", "-singlefile", book, docs + "/formula-book"});
    ASSERT_TRUE(WaitAnswer("ctl dialog 1", "ERR"));
}

class PrintingWithoutPrinter : public PrintingEndToEnd {
protected:
    PrintingWithoutPrinter() { noPrinters = true; }
};

// With no printer at all, the label sheet's Print says so, as the formula
// page's does, and the sheet stays open.
TEST_F(PrintingWithoutPrinter, LabelSheetPrintTellsTheOperator)
{
    ASSERT_TRUE(Ask("colour INTMATT").startsWith("OK "));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    ASSERT_EQ(Ask("click 2001 2024"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1005", "visible=1"));
    Ask("ctl dialog 1 click");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1056", "visible=1"));
    Ask("ctl dialog 1056 text 4");
    const int mark = Mark();
    Ask("ctl dialog 1 click");
    EXPECT_TRUE(WaitTrace("PrintDlg 1008", 0, mark)) << Trace().mid(mark).toStdString();
    EXPECT_TRUE(Ask("ctl dialog 1056").startsWith("visible=1"));
}
