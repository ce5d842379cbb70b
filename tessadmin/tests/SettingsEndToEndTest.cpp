// The kit's settings pages end to end: the real kit sets the instrument,
// the program options and the main program's settings on a demo copy; the
// real main program then runs on that folder in Italian and asks for the
// password on its configuration page. A second kit in installation mode
// loads that configuration from a disk and shows its report.
#include "tessadmin/tests/KitEndToEnd.h"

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
using kite2e::ReadAll;
using kite2e::Running;

// The kit's end-to-end variant on `work`, its control at run/<name>.sock.
void StartKit(Running& kit, const QString& root, const QString& work, const QString& name, QStringList args)
{
    const QString ini = root + "/prog/" + name + ".ini";
    // An assertion that fails in here only leaves this helper, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(kite2e::WriteKitIni(ini, work));
    // The list came by value, so the folder is appended to a copy, after switches such as /INST
    // that the caller passed.
    args << "/DIR=" + work;
    ASSERT_TRUE(kite2e::StartForwarded(kit.p, kite2e::KitEnvironment(root, ini, name), kite2e::KitE2e(), args));
}

} // namespace

// The phases build on each other and can't be reordered: the first kit must have ended before its
// files are read, the main program then starts from those files, and the disk for the second kit
// is copied from the same folder.
TEST(SettingsEndToEnd, TheMainProgramRunsWithWhatTheKitSet)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    const QString root = tmp.path(), work = root + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(root));
    // No technician is there to run the kit the main program offers.
    QByteArray cfg = ReadAll(work + "/TESSORA.CFG");
    // The text must match the profile's line exactly, since a replace that finds nothing changes
    // nothing and reports nothing. The doubled backslashes stand for single ones in the file.
    cfg.replace("TESSADMIN_Inst=TessAdmin\\TessAdmin.exe /INST", "TESSADMIN_Inst=");
    ASSERT_TRUE(e2e::WriteFile(work + "/TESSORA.CFG", cfg));

    {
        // Declared before the control, so at the end of the block the connection goes first and
        // the process after it.
        Running kit;
        ASSERT_NO_FATAL_FAILURE(StartKit(kit, root, work, "kit", {}));
        Control c(root + "/run/kit.sock");
        ASSERT_NO_FATAL_FAILURE(kite2e::EnterWithPassword(c, "tessadmin"));

        // The instrument: X-Rite SP62 on COM3.
        EXPECT_EQ(c.Ask("click frmMenu.cmdInstall"), "OK");
        // An OK only acknowledges the click. Waiting for the form keeps the next command from
        // reaching a page that is not up yet, and the same pair of steps is used for the page
        // changes below.
        ASSERT_TRUE(c.Wait("show frmInstall", "1"));
        EXPECT_EQ(c.Ask("click frmInstall.cmdConfig"), "OK");
        ASSERT_TRUE(c.Wait("show frmConfig", "1"));
        EXPECT_EQ(c.Ask("click frmConfig.cmdSpectro"), "OK");
        ASSERT_TRUE(c.Wait("show frmSpectro", "1"));
        // The demo starts on another instrument, so the X-Rite entry found in the file later can
        // only come from the pick that follows.
        EXPECT_EQ(c.Ask("read frmSpectro.lstSpectro"), "Demonstration");
        EXPECT_EQ(c.Ask("pick frmSpectro.lstSpectro X-Rite SP52/SP60/SP61/SP62/SP64"), "OK");
        EXPECT_EQ(c.Ask("click frmSpectro.cmdSerial"), "OK");
        ASSERT_TRUE(c.Wait("show frmWizSerial", "1"));
        EXPECT_EQ(c.Ask("pick frmWizSerial.cboPort COM3"), "OK");
        EXPECT_EQ(c.Ask("click frmWizSerial.cmdOk"), "OK");
        // The serial form has to be gone before the instrument page is asked for the port it took
        // over.
        ASSERT_TRUE(c.Wait("show frmWizSerial", "0"));
        EXPECT_EQ(c.Ask("read frmSpectro.lblPortData"), "COM3");
        EXPECT_EQ(c.Ask("grab tessadmin-spectro.png"), "OK");
        EXPECT_EQ(c.Ask("click frmSpectro.cmdSave"), "OK");
        // The greyed Save button is the sign of success: a save that fails leaves it enabled, and
        // this wait would run out.
        ASSERT_TRUE(c.Wait("read frmSpectro.cmdSave", "Save enabled=0"));
        EXPECT_EQ(c.Ask("click frmSpectro.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmConfig", "1"));

        // Options: Italian, a password, demonstration matching, 10 seconds.
        EXPECT_EQ(c.Ask("click frmConfig.cmdOptions"), "OK");
        ASSERT_TRUE(c.Wait("show frmConfigOpt", "1"));
        EXPECT_EQ(c.Ask("pick frmConfigOpt.cboLang I - Italiano"), "OK");
        EXPECT_EQ(c.Ask("text frmConfigOpt.txtPwd Shop7"), "OK");
        EXPECT_EQ(c.Ask("pick frmConfigOpt.cboCM Demonstration"), "OK");
        // Option 1 is the one that goes with a typed number of seconds, so it is chosen before the
        // 10 is entered.
        EXPECT_EQ(c.Ask("check frmConfigOpt.optDispInit1"), "OK");
        EXPECT_EQ(c.Ask("text frmConfigOpt.txtDispInitDelay 10"), "OK");
        EXPECT_EQ(c.Ask("grab tessadmin-options.png"), "OK");
        EXPECT_EQ(c.Ask("click frmConfigOpt.cmdSave"), "OK");
        ASSERT_TRUE(c.Wait("read frmConfigOpt.cmdSave", "Save enabled=0"));
        EXPECT_EQ(c.Ask("click frmConfigOpt.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmConfig", "1"));
        EXPECT_EQ(c.Ask("click frmConfig.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmInstall", "1"));
        EXPECT_EQ(c.Ask("click frmInstall.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmMenu", "1"));

        // The settings page: weight mode at 0.01, a limit, a GeCoTcp folder.
        EXPECT_EQ(c.Ask("click frmMenu.cmdMaintenance"), "OK");
        ASSERT_TRUE(c.Wait("show frmMaintenance", "1"));
        EXPECT_EQ(c.Ask("click frmMaintenance.cmdMisc"), "OK");
        ASSERT_TRUE(c.Wait("show frmMisc", "1"));
        // The demo starts in volume mode with a unit of 31.20, which makes the switch to weight
        // mode a real change.
        EXPECT_EQ(c.Ask("read frmMisc.cboFormulaUnit"), "31.20");
        EXPECT_EQ(c.Ask("check frmMisc.chkFormulaWeight"), "OK");
        // Weight mode stores a precision as a fraction: 0.01 becomes UnitN=1 over UnitD=100 with
        // UnitW=1, which is what the profile is checked for further down.
        EXPECT_EQ(c.Ask("pick frmMisc.cboFormulaPrecision 0.01"), "OK");
        EXPECT_EQ(c.Ask("pick frmMisc.lstMisc 7 - Quality control"), "OK");
        EXPECT_EQ(c.Ask("text frmMisc.txtQualityLimit6 0.8"), "OK");
        EXPECT_EQ(c.Ask("pick frmMisc.lstMisc 8 - GeCoTcp"), "OK");
        // The answer is handed over before the click, because the click asks for the folder at
        // once and nobody is there to choose one.
        EXPECT_EQ(c.Ask("answer " + root + "/GeCoDosaTcp"), "OK");
        EXPECT_EQ(c.Ask("click frmMisc.cmdGeCoTcpBrowse0"), "OK");
        // The folder was answered without a final slash; the page adds it, so that a file name can
        // be put straight behind it.
        ASSERT_TRUE(c.Wait("read frmMisc.txtGeCoTcpPath", root + "/GeCoDosaTcp/"));
        EXPECT_EQ(c.Ask("grab tessadmin-misc-gecotcp.png"), "OK");
        // Changing the list's row only changes what is shown. The limit and the folder entered on
        // the other rows stay, and one save writes them all.
        EXPECT_EQ(c.Ask("pick frmMisc.lstMisc 0 - Custom formula units"), "OK");
        EXPECT_EQ(c.Ask("grab tessadmin-misc.png"), "OK");
        EXPECT_EQ(c.Ask("click frmMisc.cmdSave"), "OK");
        ASSERT_TRUE(c.Wait("read frmMisc.cmdSave", "Save enabled=0"));
        EXPECT_EQ(c.Ask("click frmMisc.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmMaintenance", "1"));
        EXPECT_EQ(c.Ask("click frmMaintenance.cmdSpecific"), "OK");
        // This button opens no page here and only beeps, so the maintenance menu is still the form
        // that takes the next click.
        ASSERT_TRUE(c.Wait("asked", "~BEEP"));
        EXPECT_EQ(c.Ask("click frmMaintenance.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmMenu", "1"));
        EXPECT_EQ(c.Ask("click frmMenu.cmdExit"), "OK");
        // The kit must end by itself within 20 seconds; after that nothing of it can still be
        // writing to the files read below.
        ASSERT_TRUE(kit.p.waitForFinished(20000));
    }
    // The temporary folder disappears with the test, so the pictures are copied out while it
    // exists, and only if the variable names a place for them.
    if (qEnvironmentVariableIsSet("TESSADMIN_PICTURES"))
        for (const char* png :
             {"tessadmin-misc.png", "tessadmin-misc-gecotcp.png", "tessadmin-options.png", "tessadmin-spectro.png"})
            QFile::copy(root + "/pictures/" + png, qEnvironmentVariable("TESSADMIN_PICTURES") + "/" + png);
    const QByteArray ini = ReadAll(work + "/TESSORA.INI");
    EXPECT_TRUE(ini.contains("Instrument=XRITESP62")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Port=COM3"));
    EXPECT_TRUE(ini.contains("Language=I\r\n"));
    // Only a hash in crypt's $6$ form may reach the file; the typed word must not turn up anywhere
    // in it.
    EXPECT_TRUE(ini.contains("Password=$6$"));
    EXPECT_FALSE(ini.contains("Shop7"));
    EXPECT_TRUE(ini.contains("DelayDispenserInit=10"));
    // Limit number 6 on the page is the key Quality_E.
    EXPECT_TRUE(ini.contains("Quality_E=0.8"));
    EXPECT_TRUE(ini.contains(("Directory=" + root + "/GeCoDosaTcp/").toUtf8()));
    const QByteArray profile = ReadAll(work + "/TESSORA.CFG");
    EXPECT_TRUE(profile.contains("UnitW=1"));
    // With the line end, UnitN=1 can't be mistaken for the start of a value such as 100.
    EXPECT_TRUE(profile.contains("UnitN=1\r\n"));
    EXPECT_TRUE(profile.contains("UnitD=100"));
    EXPECT_TRUE(profile.contains("ColorMatching=DEMO"));

    // The main program in Italian asks for the password on its
    // configuration page and takes it in any case.
    {
        QProcessEnvironment env = e2e::DemoEnvironment(root);
        // The password dialog is named here because this run has to type into it below.
        env.insert("TESSORA_RUN_DIALOGS", "CPasswordDlg");
        Running main;
        ASSERT_TRUE(kite2e::StartForwarded(main.p, env, e2e::TessoraE2e()));
        Control m(root + "/run/test.sock");
        ASSERT_TRUE(m.Wait("state", "~started=1", 60000));
        EXPECT_EQ(m.Ask("clickhref 2000 EVENT:CMD.2036"), "OK");
        // The link leads to the password question first, not to the configuration page. If the
        // dialog doesn't come, the last 3000 characters of the trace are printed.
        ASSERT_TRUE(m.Wait("ctl dialog txtPassword", "~visible=1"))
            << e2e::ReadText(root + "/trace.txt").right(3000).toStdString();
        // The kit was given Shop7 and here shop7 is typed, so the two agree only if letter case
        // plays no part.
        EXPECT_TRUE(m.Ask("ctl dialog txtPassword text shop7").startsWith("visible="));
        ASSERT_TRUE(m.Wait("state", "~page=CConfigChild"));
        const QString trace = e2e::ReadText(root + "/trace.txt");
        EXPECT_TRUE(trace.contains("DIALOG CPasswordDlg 1")) << trace.toStdString();
        EXPECT_TRUE(trace.contains("/BACKS/I/")) << trace.toStdString();
    }

    // The configured folder as a configuration disk, loaded by a kit in
    // installation mode on a fresh copy without machines.
    const QString disk = root + "/disk", root2 = root + "/second", work2 = root2 + "/work";
    ASSERT_TRUE(QDir().mkpath(disk + "/TESSADMIN/CONFIG"));
    // The load expects this layout on the disk: an empty CONFIG.TESSADMIN beside the CONFIG folder
    // that holds the two settings files.
    ASSERT_TRUE(e2e::WriteFile(disk + "/TESSADMIN/CONFIG.TESSADMIN", {}));
    ASSERT_TRUE(QFile::copy(work + "/TESSORA.INI", disk + "/TESSADMIN/CONFIG/TESSORA.INI"));
    ASSERT_TRUE(QFile::copy(work + "/MACHINES.INI", disk + "/TESSADMIN/CONFIG/MACHINES.INI"));
    ASSERT_TRUE(QDir().mkpath(root2));
    ASSERT_TRUE(e2e::PrepareDemo(root2));
    // Without machines of its own, the second folder can only get Cod=DEMO from the disk, which
    // the last check relies on.
    QFile::remove(work2 + "/MACHINES.INI");
    {
        Running kit;
        ASSERT_NO_FATAL_FAILURE(StartKit(kit, root2, work2, "inst", {"/INST"}));
        Control c(root2 + "/run/inst.sock");
        // Installation mode opens with the choice of language, where the first kit was entered
        // with a password.
        ASSERT_TRUE(c.Wait("show frmSplash", "1"));
        EXPECT_EQ(c.Ask("check frmSplash.optLanguage1"), "OK");
        EXPECT_EQ(c.Ask("click frmSplash.cmdOk"), "OK");
        ASSERT_TRUE(c.Wait("show frmMenu", "1"));
        EXPECT_EQ(c.Ask("click frmMenu.cmdInstall"), "OK");
        ASSERT_TRUE(c.Wait("show frmInstall", "1"));
        // Two answers are queued in the order they are used: the disk's folder, then OK to the
        // message that follows.
        EXPECT_EQ(c.Ask("answer " + disk), "OK");
        EXPECT_EQ(c.Ask("answer IDOK"), "OK");
        EXPECT_EQ(c.Ask("click frmInstall.cmdLoad"), "OK");
        ASSERT_TRUE(c.Wait("show frmReport", "1"));
        const QString report = c.Ask("read frmReport.txtReport");
        EXPECT_TRUE(report.contains("Demo dispenser")) << report.toStdString();
        EXPECT_TRUE(report.contains("X-Rite SP52/SP60/SP61/SP62/SP64")) << report.toStdString();
        EXPECT_TRUE(report.contains("I - Italiano"));
        // The report may tell that a password is set, but shows neither the word nor its hash.
        EXPECT_TRUE(report.contains("********"));
        EXPECT_FALSE(report.contains("$6$"));
        // Colour matching lives in TESSORA.CFG, which the disk does not carry:
        // the fresh copy reports the demo's own calculator.
        EXPECT_TRUE(report.contains("Colour matching|        Kalvium Ravelle")) << report.toStdString();
        EXPECT_EQ(c.Ask("grab tessadmin-report.png"), "OK");
        if (qEnvironmentVariableIsSet("TESSADMIN_PICTURES"))
            QFile::copy(root2 + "/pictures/tessadmin-report.png",
                        qEnvironmentVariable("TESSADMIN_PICTURES") + "/tessadmin-report.png");
        EXPECT_EQ(c.Ask("click frmReport.cmdConfig"), "OK");
        ASSERT_TRUE(c.Wait("show frmConfig", "1"));
        EXPECT_EQ(c.Ask("click frmConfig.cmdGoBack"), "OK");
        ASSERT_TRUE(c.Wait("show frmInstall", "1"));
        EXPECT_EQ(c.Ask("click frmInstall.cmdGoBack"), "OK"); // installation mode: the kit ends
        EXPECT_TRUE(kit.p.waitForFinished(20000));
    }
    EXPECT_TRUE(ReadAll(work2 + "/MACHINES.INI").contains("Cod=DEMO"));
}
