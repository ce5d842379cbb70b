// The print dialog driven through its controls, as the operator uses it.
#include "etiq/tests/EtiqFixture.h"

#include "etiq/LabelFontDlg.h"
#include "etiq/LabelPreview.h"
#include "etiq/LabelPreviewDlg.h"
#include "etiq/LabelPrintDlg.h"
#include "etiq/LangStrings.h"
#include "etiq/UpDown.h"
#include "platform/codepage.h"
#include "platform/prompt.h"

#include <filesystem>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace etiq::test {
namespace {

// Loads two placed fields, 0 and 3, with Italian as the language. Controls are found by number,
// and the columns of the field rows use a base plus the field index: 1123 is the X edit of field
// 3, from base 1120.
class DialogTest : public EtiqTest {
protected:
    void SetUp() override
    {
        // The base class points the settings and the printer into the temporary folder, so it must
        // run before the fields are loaded.
        EtiqTest::SetUp();
        dir.Write("layout.cfg", "[Item0]\r\nX=20\r\nY=30\r\n[Item3]\r\nX=50\r\nY=60\r\nAlignment=1\r\n");
        dir.Write("text.ini", "[Text]\r\nItem0=Marca\r\nItem3=<b>Base</b>\r\n");
        App().Initialize(0x410, (dir / "layout.cfg").c_str(), (dir / "text.ini").c_str());
    }

    template <class W = QWidget> static W* Control(QWidget& dlg, int id)
    {
        // A control of another class counts as missing, so W also checks the type.
        W* w = dlg.findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static QString Text(QWidget& dlg, int id) { return Control<QLabel>(dlg, id)->text(); }
};

TEST_F(DialogTest, StartsFromTheFieldsAndThePrinter)
{
    CLabelPrintDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Stampa delle etichette"));
    EXPECT_EQ(Text(dlg, 1001), QStringLiteral("PDF"));
    EXPECT_EQ(Text(dlg, 1004), QStringLiteral("A4"));
    EXPECT_EQ(Control<QLineEdit>(dlg, 1008)->text(), QStringLiteral("1"));
    EXPECT_EQ(Control<CUpDown>(dlg, 1009)->Upper(), 100);
    EXPECT_EQ(Control<QCheckBox>(dlg, 1113)->text(), QStringLiteral("Base"));
    EXPECT_EQ(Control<QLineEdit>(dlg, 1123)->text(), QStringLiteral("50"));
    EXPECT_EQ(Control<QLineEdit>(dlg, 1143)->text(), QStringLiteral("60"));
    EXPECT_EQ(Control<QComboBox>(dlg, 1163)->currentIndex(), 1);
    EXPECT_EQ(Text(dlg, 1173), QStringLiteral("Arial"));
    // Field texts are plain text, never markup.
    EXPECT_EQ(Control<QLabel>(dlg, 1193)->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(dlg, 1193), QStringLiteral("<b>Base</b>"));
    for (int id : {1,    2,    1000, 1002, 1003, 1005, 1007, 1010, 1011, 1012, 1013, 1014, 1100, 1107,
                   1101, 1103, 1105, 1106, 1117, 1127, 1137, 1147, 1157, 1167, 1177, 1187, 1197})
        Control(dlg, id);
}

TEST_F(DialogTest, OrientationChangesPageSizeAndIcon)
{
    CLabelPrintDlg dlg;
    EXPECT_EQ(Text(dlg, 1006), QStringLiteral("210 x 297 mm"));
    EXPECT_EQ(Control(dlg, 1013)->property("icon").toInt(), 131);
    // Positions are whole millimetres up to the paper's side: 210 for X, 297 for Y.
    EXPECT_EQ(Control<CUpDown>(dlg, 1130)->Upper(), 210);
    EXPECT_EQ(Control<CUpDown>(dlg, 1150)->Upper(), 297);
    Control<QRadioButton>(dlg, 1012)->click();
    EXPECT_EQ(Text(dlg, 1006), QStringLiteral("297 x 210 mm"));
    EXPECT_EQ(Control(dlg, 1013)->property("icon").toInt(), 132);
    // The preview counts in tenths of a millimetre, so 297 mm is 2970.
    EXPECT_EQ(dlg.Preview()->PageWidth(), 2970);
    // The ranges stay those of the upright paper.
    EXPECT_EQ(Control<CUpDown>(dlg, 1130)->Upper(), 210);
}

TEST_F(DialogTest, UncheckedFieldIsDisabledAndNotPrinted)
{
    plat::ScriptedPrompts prompts;
    CLabelPrintDlg dlg;
    // Print defaults to 1 for a field whose section has no such key, so this click unchecks it.
    Control<QCheckBox>(dlg, 1113)->click();
    EXPECT_EQ(App().GetField(3)->Print, 0);
    // The other columns of field 3's row go off, but its check box must stay on to allow checking
    // it again, and field 0's row is untouched.
    for (int base : {1120, 1130, 1140, 1150, 1160, 1170, 1180, 1190})
        EXPECT_FALSE(Control(dlg, base + 3)->isEnabled()) << base;
    EXPECT_TRUE(Control(dlg, 1113)->isEnabled());
    EXPECT_TRUE(Control(dlg, 1120)->isEnabled());
    Control<QPushButton>(dlg, 1)->click();
    EXPECT_TRUE(dlg.Printed());
    const PdfText pdf = ReadPdf(Pdf());
    EXPECT_TRUE(pdf.Has(QStringLiteral("Marca")));
    EXPECT_FALSE(pdf.Has(QStringLiteral("<b>Base</b>")));
    plat::ProfileFlushCache();
    EXPECT_EQ(plat::ProfileGet("Item3", "Print", "-", dir / "layout.cfg"), "0");
}

TEST_F(DialogTest, CopiesOutsideTheRangeKeepTheDialogOpen)
{
    // The values just outside 1 to 100 on both sides, and an edit with no number at all.
    for (const char* copies : {"0", "101", ""}) {
        SCOPED_TRACE(copies);
        plat::ScriptedPrompts prompts;
        CLabelPrintDlg dlg;
        Control<QLineEdit>(dlg, 1008)->setText(QString::fromLatin1(copies));
        Control<QPushButton>(dlg, 1)->click();
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].text, "Digitare un numero intero compreso tra 1 e 100.");
        EXPECT_FALSE(dlg.Printed());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // The absent file shows that copies is checked before the print job starts.
        EXPECT_FALSE(std::filesystem::exists(Pdf()));
    }
}

TEST_F(DialogTest, UpDownsStayInTheirRanges)
{
    CLabelPrintDlg dlg;
    auto* copies = Control<QLineEdit>(dlg, 1008);
    copies->setText(QStringLiteral("100"));
    Control<CUpDown>(dlg, 1009)->Step(+1);
    EXPECT_EQ(copies->text(), QStringLiteral("100"));
    copies->setText(QStringLiteral("1"));
    Control<CUpDown>(dlg, 1009)->Step(-1);
    EXPECT_EQ(copies->text(), QStringLiteral("1"));
    // The arrow only writes the edit's text, and the field follows from 20 to 21 through the
    // handling of that text change.
    Control<CUpDown>(dlg, 1130)->Step(+1);
    EXPECT_EQ(App().GetField(0)->X, 21);
}

TEST_F(DialogTest, CancelLeavesBothFilesUnchanged)
{
    const std::string layout = dir.Read("layout.cfg"), text = dir.Read("text.ini");
    CLabelPrintDlg dlg;
    // Edits go into the fields in memory at once, before Print or Cancel; only writing the files
    // waits for Print.
    Control<QLineEdit>(dlg, 1120)->setText(QStringLiteral("77"));
    Control<QLineEdit>(dlg, 1196)->setText(QStringLiteral("Nuovo messaggio"));
    Control<QComboBox>(dlg, 1160)->setCurrentIndex(2);
    EXPECT_EQ(App().GetField(0)->X, 77);
    EXPECT_EQ(App().GetField(0)->Alignment, 2);
    EXPECT_EQ(App().GetField(6)->Text, "Nuovo messaggio");
    Control<QPushButton>(dlg, 2)->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dir.Read("layout.cfg"), layout);
    EXPECT_EQ(dir.Read("text.ini"), text);
    // own.ini takes the printer, orientation and copies, and cancelling must not even create it.
    EXPECT_FALSE(std::filesystem::exists(Own()));
}

TEST_F(DialogTest, PrintWritesSettingsLayoutAndTexts)
{
    plat::ScriptedPrompts prompts;
    CLabelPrintDlg dlg;
    Control<QRadioButton>(dlg, 1012)->click();
    Control<QLineEdit>(dlg, 1008)->setText(QStringLiteral("2"));
    Control<QLineEdit>(dlg, 1140)->setText(QStringLiteral("x")); // no number: 0
    Control<QLineEdit>(dlg, 1196)->setText(QString::fromUtf8("Più caldo"));
    Control<QLineEdit>(dlg, 1146)->setText(QStringLiteral("100"));
    Control<QPushButton>(dlg, 1)->click();
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_TRUE(dlg.Printed());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    const PdfText pdf = ReadPdf(Pdf());
    // Two copies come out as two pages in one file, and the checks below look at the second to
    // show that scale and orientation hold beyond the first.
    ASSERT_EQ(pdf.pages.size(), 2u);
    EXPECT_NEAR(pdf.pages[1].width, 297, 0.5);
    // Y was typed as x, which counts as 0, so the text starts at the top edge.
    EXPECT_NEAR(pdf.Line(QStringLiteral("Marca"), 1).top, 0, 0.5);
    EXPECT_EQ(pdf.Line(QStringLiteral("Più"), 1).text, QStringLiteral("Più caldo"));
    EXPECT_NEAR(pdf.Line(QStringLiteral("Più"), 1).top, 100, 0.5);

    plat::ProfileFlushCache();
    EXPECT_EQ(plat::ProfileGet("Printer", "DeviceName", "-", Own()), "PDF");
    EXPECT_EQ(plat::ProfileGet("Printer", "Orientation", "-", Own()), "2");
    EXPECT_EQ(plat::ProfileGet("Printer", "Copies", "-", Own()), "2");
    EXPECT_EQ(plat::ProfileGet("Item0", "Y", "-", dir / "layout.cfg"), "0");
    // The files hold one byte per character in Windows-1252, so ù is F9 here although the edit was
    // given UTF-8 text.
    EXPECT_EQ(plat::ProfileGet("Text", "Item6", "-", dir / "text.ini"), "Pi\xF9 caldo");
    EXPECT_EQ(plat::ProfileGet("Item6", "Text", "-", dir / "text.ini"), "Pi\xF9 caldo");

    // The next dialog starts where this one ended.
    CLabelPrintDlg next;
    EXPECT_TRUE(Control<QRadioButton>(next, 1012)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(next, 1008)->text(), QStringLiteral("2"));
}

// Without a printer nothing can be printed: the operator is told and the
// dialog stays open.
TEST_F(DialogTest, NoPrinterIsReportedAndTheDialogStaysOpen)
{
    // Set before the dialog is built, since its constructor looks for the printer; SetUp clears it
    // again for the next test.
    setenv("TESSORA_NO_PRINTERS", "1", 1);
    plat::ScriptedPrompts prompts;
    CLabelPrintDlg dlg;
    // Without a printer the paper size keeps its initial zeros, which also shrink the position
    // ranges to 0 and leave the preview no page.
    EXPECT_EQ(Text(dlg, 1006), QStringLiteral("0 x 0 mm"));
    EXPECT_EQ(Control<CUpDown>(dlg, 1130)->Upper(), 0);
    EXPECT_TRUE(dlg.Preview()->PageRect().isEmpty());
    Control<QPushButton>(dlg, 1)->click();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, plat::FromQ(GetLangString(21)));
    EXPECT_FALSE(dlg.Printed());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST_F(DialogTest, FontChoiceSetsFaceSizeEffectsAndColor)
{
    // Plays the operator: the font dialog is really run, and other dialogs are answered with
    // IDCANCEL.
    auto previous = plat::SetPromptHandler([](const plat::PromptRequest& r) {
        if (r.dialog != "CLabelFontDlg")
            return IDCANCEL;
        // r.run() blocks until the dialog closes, so the choice is queued beforehand and carried
        // out by the dialog's own event loop, when it is the active modal widget.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                auto* d = dynamic_cast<CLabelFontDlg*>(QApplication::activeModalWidget());
                if (!d)
                    return;
                QFont f(QStringLiteral("Liberation Serif"));
                f.setPointSizeF(12);
                f.setUnderline(true);
                d->FontChoice()->setCurrentFont(f);
                d->ColorList()->setCurrentIndex(9);
                d->accept();
            },
            Qt::QueuedConnection);
        return r.run();
    });
    CLabelPrintDlg dlg;
    Control<QPushButton>(dlg, 1183)->click();
    // The handler is global and would otherwise answer the prompts of later tests.
    plat::SetPromptHandler(previous);
    const CLabelField* f = App().GetField(3);
    // 12 points are stored as 120, ten units to the point.
    EXPECT_EQ(f->FontHeight, 120);
    EXPECT_EQ(f->Color, 0x0000FFu);
    EXPECT_EQ(f->font.underline, 1);
    EXPECT_EQ(f->font.faceName, "Liberation Serif");
    EXPECT_EQ(Text(dlg, 1173), QStringLiteral("Liberation Serif"));
}

TEST_F(DialogTest, FontChoiceUnchangedKeepsTheFaceName)
{
    // Accepts the dialog untouched, queued because the modal run blocks until then.
    auto previous = plat::SetPromptHandler([](const plat::PromptRequest& r) {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (auto* d = dynamic_cast<CLabelFontDlg*>(QApplication::activeModalWidget()))
                    d->accept();
            },
            Qt::QueuedConnection);
        return r.run();
    });
    CLabelPrintDlg dlg;
    Control<QPushButton>(dlg, 1180)->click();
    plat::SetPromptHandler(previous);
    const CLabelField* f = App().GetField(0);
    // Arial may be replaced by another installed face for display; the name in the field must stay
    // the stored one.
    EXPECT_EQ(f->font.faceName, "Arial");
    EXPECT_EQ(f->FontHeight, 480);
    EXPECT_EQ(f->Color, 0u);
}

TEST_F(DialogTest, PreviewAndPrinterDialogsGoThroughThePromptSeam)
{
    plat::ScriptedPrompts prompts({IDCANCEL});
    CLabelPrintDlg dlg;
    dlg.Preview()->click();
    Control<QPushButton>(dlg, 1002)->click();
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CLabelPreviewDlg");
    EXPECT_EQ(prompts.Asked()[1].dialog, "CPrintDialog");
    EXPECT_EQ(Text(dlg, 1001), QStringLiteral("PDF"));
}

TEST_F(DialogTest, PreviewWindowFillsWithThePageAndClosesOnClick)
{
    CLabelPreviewDlg preview(2970, 2100);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Anteprima"));
    preview.show();
    preview.resize(400, 300);
    EXPECT_EQ(preview.Preview()->geometry(), QRect(0, 0, 400, 300));
    // A margin of 4 pixels on each side leaves 392 by 292. The width limits: 392 x 2100 / 2970 is
    // 277 high, and (300 - 277) / 2 gives the top, 11.
    EXPECT_EQ(preview.Preview()->PageRect(), QRect(4, 11, 392, 277));
    preview.Preview()->click();
    EXPECT_EQ(preview.result(), QDialog::Rejected);
}

TEST(Preview, FitsThePageAndScalesFonts)
{
    CLabelPreview preview;
    preview.SetPageSize(2100, 2970);
    preview.resize(208, 108);
    preview.FitToPaper();
    // The height limits here: 208 by 108 less the margins is 200 by 100, 100 x 2100 / 2970 rounds
    // to 71, and (208 - 71) / 2 gives the left, 68.
    EXPECT_EQ(preview.PageRect(), QRect(68, 4, 71, 100));
    preview.resize(108, 308);
    preview.FitToPaper();
    // Now the width limits: 100 x 2970 / 2100 rounds to 141, centred at (308 - 141) / 2, which is
    // 83.
    EXPECT_EQ(preview.PageRect(), QRect(4, 83, 100, 141));
    // The two margins use up all 8 pixels, so no page is left.
    preview.resize(8, 300);
    preview.FitToPaper();
    EXPECT_TRUE(preview.PageRect().isEmpty());

    const double y = 100 / 297.0;
    const double scale = CLabelPreview::FontScale(96, y);
    EXPECT_NEAR(scale, 0.0224, 0.0001);
    // 480 x 0.0224 is 10.75 and comes out as 10, with the fraction dropped; 240 would give 5.4 and
    // is held at 10.
    EXPECT_EQ(CLabelPreview::PreviewFontSize(480, scale), 10);
    EXPECT_EQ(CLabelPreview::PreviewFontSize(240, scale), 10);
    EXPECT_EQ(CLabelPreview::PreviewFontSize(4800, scale), 107);
}

} // namespace
} // namespace etiq::test
