// The kit offscreen on a demo copy, driven through its test control: a
// product with five sizes added and saved, a colorant given a chosen colour
// and made a white paste, both lists reached through the maintenance menu,
// and the main program reads both edits. Then the demo partner database is
// converted in the CORVANE edition, and the main program starts on that
// folder and finds nothing odd in the files.
#include "tessadmin/tests/KitEndToEnd.h"
#include "platform/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

using kite2e::Control;
using kite2e::KillAtEnd;
using kite2e::ReadAll;

} // namespace

// The phases share one work folder and must keep this order. The kit saves a product and a
// colorant, and a first main program reads them; then the conversion replaces PROD.DAT, after
// which the added product is gone from it, and a second main program starts on the result. The kit
// process stays up from the first step until frmMenu is closed.
TEST(ProductEndToEnd, ProductsColorantsAndTheConversionReachTheMainProgram)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    ASSERT_TRUE(QFile::exists(work + "/Max.mdb"));
    const QString ini = tmp.path() + "/prog/TessAdmin.ini";
    ASSERT_TRUE(kite2e::WriteKitIni(ini, work));
    QProcess kitProcess;
    ASSERT_TRUE(kite2e::StartForwarded(kitProcess, kite2e::KitEnvironment(tmp.path(), ini, "kit"), kite2e::KitE2e(),
                                       {"/USER=CORVANE"}));
    // Declared after the process it refers to, so it is destroyed first, also when an ASSERT
    // returns early from the test.
    KillAtEnd stopKit{kitProcess};

    Control kit(tmp.path() + "/run/kit.sock");
    // A fatal failure inside a helper leaves just that helper; this wrapper stops the test as
    // well, so the later steps don't run without a login.
    ASSERT_NO_FATAL_FAILURE(kite2e::EnterWithPassword(kit, "tessadmin"));
    // The maintenance menu reads the installation; its buttons open the lists.
    EXPECT_EQ(kit.Ask("click frmMenu.cmdMaintenance"), "OK");
    ASSERT_TRUE(kit.Wait("show frmMaintenance", "1")) << kit.Ask("asked").toStdString();

    // A product with five sizes in a demo group.
    EXPECT_EQ(kit.Ask("click frmMaintenance.cmdProd"), "OK");
    ASSERT_TRUE(kit.Wait("show frmProd", "1"));
    EXPECT_EQ(kit.Ask("click frmProd.cmdAdd"), "OK");
    ASSERT_TRUE(kit.Wait("show frmProdProp", "1"));
    // The sizes mix a comma and a dot on purpose: the text goes to PROD.DAT as typed, so 0,5 and
    // 2.5 are both found there below.
    for (const char* line :
         {"text frmProdProp.txtCode 7001", "text frmProdProp.txtProdDesc Satin wall paint",
          "pick frmProdProp.cboGroup 1 - Decorative paints", "pick frmProdProp.cboTrademark Tessora Coatings",
          "text frmProdProp.cboUnit 1", "text frmProdProp.cboFraction 100", "text frmProdProp.txtUMDesc L",
          "text frmProdProp.txtConf0 0,5", "text frmProdProp.txtConf1 1", "text frmProdProp.txtConf2 2.5",
          "text frmProdProp.txtConf3 5", "text frmProdProp.txtConf4 10"})
        EXPECT_EQ(kit.Ask(line), "OK") << line;
    EXPECT_EQ(kit.Ask("click frmProdProp.cmdSave"), "OK");
    // OK to a click says nothing about the save itself. The disabled button is what the test takes
    // as a finished save before it moves on.
    ASSERT_TRUE(kit.Wait("read frmProdProp.cmdSave", "Save enabled=0"));
    EXPECT_EQ(kit.Ask("click frmProdProp.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmProd", "1"));
    EXPECT_TRUE(kit.Ask("tree frmProd.treProd").contains("  Satin wall paint"));
    // Two saves are needed: the editor's puts the record into the list held in memory, the page's
    // writes PROD.DAT.
    EXPECT_EQ(kit.Ask("click frmProd.cmdSave"), "OK");
    ASSERT_TRUE(kit.Wait("read frmProd.cmdSave", "Save enabled=0"));
    // The empty second and fourth columns show as double tabs; the fourth holds the flags, and the
    // five sizes follow from the fifth.
    EXPECT_TRUE(ReadAll(work + "/DATABASE/PROD.DAT").contains("7001\t\tSatin wall paint\t\t0,5\t1\t2.5\t5\t10\t"));
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/PROD.000"));
    EXPECT_EQ(kit.Ask("click frmProd.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmProd", "0"));
    ASSERT_TRUE(kit.Wait("show frmMaintenance", "1"));

    // A colorant's Lab from a chosen colour, made a white paste.
    EXPECT_EQ(kit.Ask("click frmMaintenance.cmdColors"), "OK");
    ASSERT_TRUE(kit.Wait("show frmColbase", "1"));
    EXPECT_EQ(kit.Ask("pick frmColbase.treColbase YO - Yellow oxide"), "OK");
    EXPECT_EQ(kit.Ask("click frmColbase.cmdEdit"), "OK");
    ASSERT_TRUE(kit.Wait("show frmColbaseProp", "1"));
    // The answer is set before the click that opens the chooser, so it is ready when the question
    // comes. The later questions are prepared the same way.
    EXPECT_EQ(kit.Ask("answer #d0a030"), "OK");
    EXPECT_EQ(kit.Ask("click frmColbaseProp.cmdColor"), "OK");
    ASSERT_TRUE(kit.Wait("read frmColbaseProp.cmdSave", "Save"));
    // The lightness is kept as the text shown, because it is compared twice: with the file, which
    // has no separator, and with the main program's reply, which has a dot.
    const QString lightness = kit.Ask("read frmColbaseProp.txtLab0");
    EXPECT_NE(lightness, "51.64");
    EXPECT_EQ(kit.Ask("check frmColbaseProp.chkWhite"), "OK");
    EXPECT_EQ(kit.Ask("grab tessadmin-colorant.png"), "OK");
    EXPECT_EQ(kit.Ask("click frmColbaseProp.cmdSave"), "OK");
    ASSERT_TRUE(kit.Wait("read frmColbaseProp.cmdSave", "Save enabled=0"));
    EXPECT_EQ(kit.Ask("click frmColbaseProp.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmColbase", "1"));
    EXPECT_EQ(kit.Ask("click frmColbase.cmdSave"), "OK");
    ASSERT_TRUE(kit.Wait("read frmColbase.cmdSave", "Save enabled=0"));
    const QByteArray colbase = ReadAll(work + "/DATABASE/En/COLBASE.DAT");
    QString digits = lightness;
    // COLBASE.DAT holds hundredths, so a shown 52.34 or 52,34 is looked for as 5234.
    digits.remove('.').remove(',');
    EXPECT_TRUE(colbase.contains("YO\tYellow oxide\t" + digits.toUtf8())) << colbase.toStdString();
    // The flag column now holds W; 1850 and group 1 after it are values this test did not edit.
    EXPECT_TRUE(colbase.contains("\tW\t1850\t1\t")) << colbase.toStdString();
    EXPECT_EQ(kit.Ask("click frmColbase.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmColbase", "0"));
    // The picture lies in the temporary folder, which is removed with tmp, so it is copied out
    // when a target folder is named.
    if (qEnvironmentVariableIsSet("TESSADMIN_PICTURES"))
        QFile::copy(tmp.path() + "/pictures/tessadmin-colorant.png",
                    qEnvironmentVariable("TESSADMIN_PICTURES") + "/tessadmin-colorant.png");

    // The main program reads the kit's product and colorant as they were saved.
    QByteArray cfg = ReadAll(work + "/TESSORA.CFG");
    // Renaming the key keeps its value in the file but hides it from a reader of TESSADMIN_Inst.
    // The second start below uses the same changed file.
    cfg.replace("TESSADMIN_Inst=", "TESSADMIN_Unused=");
    ASSERT_TRUE(e2e::WriteFile(work + "/TESSORA.CFG", cfg));
    {
        // The block ends this instance before the conversion; the later start uses the same socket
        // path, run/test.sock.
        QProcess edited;
        ASSERT_TRUE(e2e::StartProgram(edited, e2e::DemoEnvironment(tmp.path())));
        KillAtEnd stopEdited{edited};
        Control main(tmp.path() + "/run/test.sock");
        ASSERT_TRUE(main.Wait("state", "~started=1", 60000));
        // The data is read once the program has started.
        EXPECT_TRUE(main.Wait("product 7001", "~7001|Satin wall paint|", 60000));
        QString lab = lightness;
        lab.replace(',', '.');
        EXPECT_TRUE(main.Wait("colorant YO", "~YO|Yellow oxide|", 60000));
        const QString colorant = main.Ask("colorant YO");
        EXPECT_TRUE(colorant.startsWith("YO|Yellow oxide|" + QString::number(lab.toDouble(), 'f', 2) + " "))
            << colorant.toStdString();
        EXPECT_TRUE(colorant.endsWith("|W=1")) << colorant.toStdString();
        // Checked after the product and the colorant have been answered: before the data is read,
        // a missing log would prove nothing.
        EXPECT_FALSE(QFile::exists(work + "/LOADDATA.LOG")) << ReadAll(work + "/LOADDATA.LOG").toStdString();
    }

    // The conversion of the demo partner database.
    if (kit.Ask("show frmMaintenance") == "1") {
        EXPECT_EQ(kit.Ask("click frmMaintenance.cmdGoBack"), "OK");
    }
    ASSERT_TRUE(kit.Wait("show frmMenu", "1"));
    // Read before the run, because the conversion overwrites PROD.DAT; PROD.BAK must later equal
    // these bytes.
    const QByteArray prodBefore = ReadAll(work + "/DATABASE/PROD.DAT");
    EXPECT_EQ(kit.Ask("click frmMenu.cmdConvert"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConversion", "1"));
    EXPECT_EQ(kit.Ask("read frmConversion.txtFilePath"), work + "/Max.mdb");
    EXPECT_EQ(kit.Ask("answer IDYES"), "OK");
    EXPECT_EQ(kit.Ask("click frmConversion.cmdRun"), "OK");
    ASSERT_TRUE(e2e::WaitForText(tmp.path() + "/kit.txt", "CONVERSION done", 0, 60000, &kitProcess))
        << ReadAll(tmp.path() + "/kit.txt").toStdString() << kit.Ask("asked").toStdString();
    ASSERT_TRUE(kit.Wait("read frmConversion.cmdSave", "Save"));
    EXPECT_EQ(kit.Ask("answer " + tmp.path() + "/errors.txt"), "OK");
    EXPECT_EQ(kit.Ask("click frmConversion.cmdSave"), "OK");
    QElapsedTimer saved;
    saved.start();
    // The click may return before the list is written, so the file is polled for up to ten scaled
    // seconds. If it does not come, the content check below fails.
    while (!QFile::exists(tmp.path() + "/errors.txt") && saved.elapsed() < plat::test::Scaled(10000))
        QThread::msleep(100);
    const QByteArray errors = ReadAll(tmp.path() + "/errors.txt");
    EXPECT_TRUE(errors.contains("CodProdotto=Null\r\n")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("tivon"));
    EXPECT_EQ(ReadAll(work + "/DATABASE/PROD.BAK"), prodBefore);
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/En/COLBASE.BAK"));
    const QByteArray prod = ReadAll(work + "/DATABASE/PROD.DAT");
    EXPECT_TRUE(prod.contains("T.1001\t\tT.1001 Tessora wall paint matt\t")) << prod.toStdString();
    // The conversion replaces the product file and does not merge into it: the product saved
    // earlier survives in PROD.BAK.
    EXPECT_FALSE(prod.contains("Satin wall paint"));
    EXPECT_EQ(kit.Ask("grab tessadmin-conversion.png"), "OK");
    const QByteArray trace = ReadAll(tmp.path() + "/kit.txt");
    EXPECT_FALSE(trace.contains("tivon"));
    EXPECT_FALSE(kit.Ask("asked").contains("tivon"));
    EXPECT_EQ(kit.Ask("click frmConversion.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmMenu", "1"));
    EXPECT_EQ(kit.Ask("close frmMenu"), "OK");
    // The kit must have ended before the main program starts on the same folder.
    ASSERT_TRUE(kitProcess.waitForFinished(20000));

    // The main program on that folder: every product and colorant loads.
    QProcess program;
    ASSERT_TRUE(e2e::StartProgram(program, e2e::DemoEnvironment(tmp.path())));
    KillAtEnd stopMain{program};
    Control main(tmp.path() + "/run/test.sock");
    // The reply with machines= is awaited first, so that the log is looked for after the program
    // has come up.
    EXPECT_TRUE(main.Wait("state", "~machines=", 60000));
    EXPECT_FALSE(QFile::exists(work + "/LOADDATA.LOG")) << ReadAll(work + "/LOADDATA.LOG").toStdString();
}
