/*
 * Checks three small helpers: the rule for the screen, the folder dialog and the printer set-up.
 * ScriptedPrompts answers in place of the operator and records each request, so the tests can see
 * which dialog or message came up.
 */
#include "tessora/shell/FolderDialog.h"
#include "tessora/shell/PrinterSetup.h"
#include "tessora/shell/ScreenCheck.h"

#include "platform/prompt.h"
#include "platform/testing/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

TEST(ScreenTest, SizeAndDepthRule)
{
    // 800, 600 and 15 bits still pass: 8 bits fails at 800 by 600, and one pixel less in either
    // direction fails even at 32 bits.
    EXPECT_TRUE(ScreenIsSufficient(1024, 768, 16));
    EXPECT_FALSE(ScreenIsSufficient(800, 600, 8));
    EXPECT_TRUE(ScreenIsSufficient(800, 600, 15));
    EXPECT_FALSE(ScreenIsSufficient(799, 600, 32));
    EXPECT_FALSE(ScreenIsSufficient(800, 599, 32));
}

TEST(DialogTest, BrowseFolderGoesThroughThePromptSeam)
{
    plat::ScriptedPrompts script({IDCANCEL});
    EXPECT_EQ(BrowseFolder(nullptr, "Folder", "/tmp"), "");
    ASSERT_EQ(script.Asked().size(), 1u);
    EXPECT_EQ(script.Asked()[0].kind, plat::PromptRequest::Dialog);
}

TEST(DialogTest, PrinterSetupStopsWithItsMessages)
{
    QTemporaryDir dir;
    // PDF output needs no installed printer.
    QPrinter pdf;
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath("out.pdf"));
    {
        plat::ScriptedPrompts script({IDOK});
        EXPECT_TRUE(PrinterSetup(pdf));
        ASSERT_EQ(script.Asked().size(), 1u);
        EXPECT_EQ(script.Asked()[0].kind, plat::PromptRequest::Dialog);
    }
    // No printer at all: the dialog's failure with its code, never the dialog.
    plat::test::ScopedEnv noPrinters("TESSORA_NO_PRINTERS", "1");
    plat::ScriptedPrompts script({IDOK});
    QPrinter native;
    EXPECT_FALSE(PrinterSetup(native));
    ASSERT_EQ(script.Asked().size(), 1u);
    EXPECT_EQ(script.Asked()[0].text, "PrintDlg 1008");
    // The mask keeps the icon bits and drops the buttons.
    EXPECT_EQ(script.Asked()[0].style & 0xF0, MB_ICONSTOP);
}
