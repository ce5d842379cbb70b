// The main program on a demo copy without a machines file starts the kit;
// the test configures a DEMO dispenser and a DEMOBALANCE through the kit's
// windows, leaves, and the main program then runs with both.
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

// A function of its own because ASSERT_TRUE needs one that returns nothing. A failure leaves this
// helper and is recorded, but the calling test goes on.
void WriteAll(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(e2e::WriteFile(path, data));
}

} // namespace

// Runs the whole path between the two programs: the main program starts the kit, the kit writes
// MACHINES.INI, and the main program then loads it. The test speaks to each program through that
// program's own control socket.
TEST(EndToEnd, TheMainProgramRunsWithTheMachinesTheKitConfigured)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    QFile::remove(work + "/MACHINES.INI");
    // The kit the demo names, in its end-to-end variant.
    QByteArray cfg = ReadAll(work + "/TESSORA.CFG");
    // Checked first because replace changes nothing when the text is absent. The main program
    // would then start the shipped kit, which opens no control socket, and the test would fail
    // much later with a less clear message.
    ASSERT_TRUE(cfg.contains("TESSADMIN_Inst=TessAdmin\\TessAdmin.exe /INST"));
    cfg.replace("TessAdmin\\TessAdmin.exe", "TessAdmin\\TessAdmin-e2e.exe");
    WriteAll(work + "/TESSORA.CFG", cfg);
    const QString ini = tmp.path() + "/prog/TessAdmin.ini";
    ASSERT_TRUE(kite2e::WriteKitIni(ini, work));

    QProcessEnvironment env = kite2e::KitEnvironment(tmp.path(), ini, "kit");
    env.remove("TESSORA_TEST_PICTURES");
    QProcess program;
    ASSERT_TRUE(kite2e::StartForwarded(program, env, e2e::TessoraE2e()));
    // Refers to `program` and is declared after it, so it is destroyed first, while the process
    // object still exists. It covers the early returns of the ASSERT lines too.
    KillAtEnd stop{program};

    // The kit in installation mode: standard access without a password,
    // since the work folder has no machines file yet.
    Control kit(tmp.path() + "/run/kit.sock");
    // Ask gets a single answer, while Wait repeats the question until the answer fits. Each new
    // window is therefore waited for before anything in it is clicked. The trace is printed on
    // failure because the kit was started by the main program and not by the test.
    ASSERT_TRUE(kit.Wait("show frmSplash", "1")) << ReadAll(tmp.path() + "/trace.txt").toStdString();
    EXPECT_EQ(kit.Ask("check frmSplash.optLanguage1"), "OK");
    EXPECT_EQ(kit.Ask("click frmSplash.cmdOk"), "OK");
    ASSERT_TRUE(kit.Wait("show frmMenu", "1"));
    // A disabled control answers with its caption followed by " enabled=0". Standard access leaves
    // maintenance closed.
    EXPECT_EQ(kit.Ask("read frmMenu.cmdMaintenance"), "Maintenance enabled=0");
    EXPECT_EQ(kit.Ask("click frmMenu.cmdInstall"), "OK");
    ASSERT_TRUE(kit.Wait("show frmInstall", "1"));
    // The same button that elsewhere leads back is captioned Exit here, because no window lies
    // behind this one in installation mode.
    EXPECT_EQ(kit.Ask("read frmInstall.cmdGoBack"), "Exit");
    EXPECT_EQ(kit.Ask("click frmInstall.cmdConfig"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConfig", "1"));
    EXPECT_EQ(kit.Ask("click frmConfig.cmdDispenser"), "OK");
    ASSERT_TRUE(kit.Wait("show frmDispenser", "1"));
    // The nodes are joined by "|". Both groups of the demo are there and still empty; a machine
    // would follow its group, indented by two spaces.
    EXPECT_EQ(kit.Ask("tree frmDispenser.treDispenser"), "Decorative paints|Wood and metal");

    // A DEMO dispenser with 16 canisters, then a DEMOBALANCE.
    const auto add = [&](const char* group, const char* type, const char* canisters) {
        ASSERT_EQ(kit.Ask("click frmDispenser.cmdAdd"), "OK");
        ASSERT_TRUE(kit.Wait("show frmWizGroup", "1"));
        ASSERT_EQ(kit.Ask(QString("pick frmWizGroup.lstGroup ") + group), "OK");
        ASSERT_EQ(kit.Ask("click frmWizGroup.cmdNext"), "OK");
        ASSERT_TRUE(kit.Wait("show frmWizDisp", "1"));
        ASSERT_EQ(kit.Ask(QString("pick frmWizDisp.lstDisp ") + type), "OK");
        ASSERT_EQ(kit.Ask("click frmWizDisp.cmdNext"), "OK");
        ASSERT_TRUE(kit.Wait("show frmWizConfigDisp", "1"));
        // Without a number the canister field stays as the page filled it, as for the balance.
        if (canisters) {
            ASSERT_EQ(kit.Ask(QString("text frmWizConfigDisp.txtCan ") + canisters), "OK");
        }
        ASSERT_EQ(kit.Ask("click frmWizConfigDisp.cmdNext"), "OK");
        // The wizard is finished once its last page has gone. Without this wait, the next click
        // could reach the dispenser window too early.
        ASSERT_TRUE(kit.Wait("show frmWizConfigDisp", "0"));
    };
    ASSERT_NO_FATAL_FAILURE(add("Decorative paints", "Demonstration", "16"));
    ASSERT_NO_FATAL_FAILURE(add("Decorative paints", "Demonstration balance", nullptr));
    EXPECT_EQ(kit.Ask("tree frmDispenser.treDispenser"),
              "Decorative paints|  Demonstration|  Demonstration balance|Wood and metal");
    EXPECT_EQ(kit.Ask("click frmDispenser.cmdSave"), "OK");
    // The save button goes grey once the data is stored, which tells the test that MACHINES.INI
    // can be read below.
    ASSERT_TRUE(kit.Wait("read frmDispenser.cmdSave", "Save enabled=0"));
    EXPECT_EQ(kit.Ask("grab tessadmin-e2e.png"), "OK");
    EXPECT_TRUE(QFile::exists(tmp.path() + "/pictures/tessadmin-e2e.png"));
    // Keeps the picture outside the temporary folder when a target is named. QFile::copy does not
    // overwrite, so a picture already there stays.
    if (qEnvironmentVariableIsSet("TESSADMIN_PICTURES"))
        QFile::copy(tmp.path() + "/pictures/tessadmin-e2e.png",
                    qEnvironmentVariable("TESSADMIN_PICTURES") + "/tessadmin-e2e.png");
    const QByteArray machines = ReadAll(work + "/MACHINES.INI");
    // Sections are numbered from 0, while the kit counts its slots from 1. The keys are compared
    // as one run of text, so their order and CR LF ends are checked along with the values. Group 1
    // is Decorative paints, the first in the tree.
    EXPECT_TRUE(machines.contains("[Machine 0]\r\nCod=DEMO\r\nDescr=Demonstration\r\nColGroup=1\r\n"));
    EXPECT_TRUE(machines.contains("Canisters=16\r\n"));
    EXPECT_TRUE(machines.contains("[Machine 1]\r\nCod=DEMOBALANCE\r\n"));

    // Leave: back to the hub, back to the installation window, whose exit
    // ends the kit in installation mode.
    EXPECT_EQ(kit.Ask("click frmDispenser.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConfig", "1"));
    EXPECT_EQ(kit.Ask("click frmConfig.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmInstall", "1"));
    EXPECT_EQ(kit.Ask("click frmInstall.cmdGoBack"), "OK");

    // The main program goes on with both machines.
    Control main(tmp.path() + "/run/test.sock");
    // Given a limit of its own, since the main program can only go on after the kit has ended and
    // must then load the new machines.
    EXPECT_TRUE(main.Wait("state", "~machines=DEMO,DEMOBALANCE", 60000))
        << ReadAll(tmp.path() + "/trace.txt").toStdString();
    const QByteArray kitTrace = ReadAll(tmp.path() + "/kit.txt");
    EXPECT_TRUE(kitTrace.contains("FORM frmWizConfigDisp"));
    // The trace has its closing entry, so the kit came to its regular end.
    EXPECT_TRUE(kitTrace.contains("END")) << kitTrace.toStdString();
}

// Starts the test variant and the shipped program with the same environment, socket name included.
// Any difference in what appears therefore comes from the program and not from its settings.
TEST(EndToEnd, TheShippedKitHasNoTestControl)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/run");
    // A runtime folder named by XDG_RUNTIME_DIR is expected to be open to its owner alone; Qt
    // complains about one with wider permissions.
    QFile(tmp.path() + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString kit = qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo/TessAdmin/";
    WriteAll(tmp.path() + "/TessAdmin.ini", ("[Directories]\r\nWork=" + kit + "\r\n").toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSADMIN_PROGRAM_INI", tmp.path() + "/TessAdmin.ini");
    env.insert("TESSADMIN_TEST_SOCKET", tmp.path() + "/run/kit.sock");
    env.insert("TESSADMIN_TRACE", tmp.path() + "/kit.txt");
    env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The variant goes first on purpose. Its socket proves that the environment and the path are
    // right, so the missing socket of the shipped program afterwards means something.
    for (const char* program : {"TessAdmin-e2e", "TessAdmin"}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/" + program, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        // The splash is up once the trace says so.
        QElapsedTimer t;
        t.start();
        while (!ReadAll(tmp.path() + "/kit.txt").contains("FORM frmSplash") && t.elapsed() < plat::test::Scaled(20000))
            QThread::msleep(50);
        // The variant starts right after the splash: its control socket
        // comes, or, in the shipped program, nothing does.
        const QString sock = tmp.path() + "/run/kit.sock";
        if (std::string(program) == "TessAdmin-e2e")
            EXPECT_TRUE(plat::test::WaitFor([&] { return QFile::exists(sock); }, 10000)) << program;
        else {
            // Something that must not appear cannot be waited for, so the shipped program gets a
            // fixed time, stretched on slow machines, before the check.
            QThread::msleep(plat::test::Scaled(300));
            EXPECT_FALSE(QFile::exists(sock)) << program;
        }
        // A killed process cannot remove its socket file, so the test does. The trace goes too:
        // otherwise the next round would find the old splash entry at once and look for the socket
        // before the program was up.
        p.kill();
        p.waitForFinished(5000);
        QFile::remove(tmp.path() + "/run/kit.sock");
        QFile::remove(tmp.path() + "/kit.txt");
    }
}

// Installed from the medium (its TessAdmin.ini marked), the kit asks for new
// passwords once entered with the medium's; a refused answer is said and
// asked again; afterwards only the new ones open it.
TEST(EndToEnd, TheKitFromTheMediumAsksForNewPasswords)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    QByteArray kitIni = ReadAll(work + "/TessAdmin/TessAdmin.ini");
    ASSERT_TRUE(kitIni.contains("[User]"));
    // Puts the mark directly under the section head, so it belongs to [User] whatever else the
    // section holds.
    kitIni.replace("[User]", "[User]\r\nNewPasswords=1");
    WriteAll(work + "/TessAdmin/TessAdmin.ini", kitIni);
    const QString ini = tmp.path() + "/prog/TessAdmin.ini";
    ASSERT_TRUE(kite2e::WriteKitIni(ini, work));
    const QProcessEnvironment env = kite2e::KitEnvironment(tmp.path(), ini, "kit");
    {
        kite2e::Running run;
        ASSERT_TRUE(kite2e::StartForwarded(run.p, env, kite2e::KitE2e()));
        Control kit(tmp.path() + "/run/kit.sock");
        ASSERT_TRUE(kit.Wait("show frmSplash", "1"));
        EXPECT_EQ(kit.Ask("check frmSplash.optLanguage1"), "OK");
        EXPECT_EQ(kit.Ask("text frmSplash.txtPwd tessadmin"), "OK");
        EXPECT_EQ(kit.Ask("click frmSplash.cmdOk"), "OK");
        ASSERT_TRUE(kit.Wait("show NewPasswordsDlg", "1"));
        EXPECT_EQ(kit.Ask("grab tessadmin-newpasswords.png"), "OK");
        if (qEnvironmentVariableIsSet("TESSADMIN_PICTURES"))
            QFile::copy(tmp.path() + "/pictures/tessadmin-newpasswords.png",
                        qEnvironmentVariable("TESSADMIN_PICTURES") + "/tessadmin-newpasswords.png");
        // Fills in both passwords, each with its repetition, and confirms. Every field is set on
        // each call, so nothing from a refused attempt is left over.
        const auto type = [&](const char* a, const char* a2, const char* s, const char* s2) {
            EXPECT_EQ(kit.Ask(QString("text NewPasswordsDlg.txtAdvanced ") + a), "OK");
            EXPECT_EQ(kit.Ask(QString("text NewPasswordsDlg.txtAdvancedAgain ") + a2), "OK");
            EXPECT_EQ(kit.Ask(QString("text NewPasswordsDlg.txtStandard ") + s), "OK");
            EXPECT_EQ(kit.Ask(QString("text NewPasswordsDlg.txtStandardAgain ") + s2), "OK");
            EXPECT_EQ(kit.Ask("click NewPasswordsDlg.cmdOk"), "OK");
        };
        // The advanced pair differs by a letter while the standard pair agrees: one wrong pair is
        // enough to refuse the whole answer.
        type("Boss", "Bos", "Shop2", "Shop2");
        ASSERT_TRUE(kit.Wait("asked", "~each must be typed the same twice"));
        ASSERT_TRUE(kit.Wait("show NewPasswordsDlg", "1"));
        // The repetitions differ from the first entries in case alone and are accepted, because
        // passwords are compared without regard to case. The lower-case form also opens the kit at
        // the next start.
        type("Boss", "boss", "Shop2", "shop2");
        ASSERT_TRUE(kit.Wait("show frmMenu", "1"));
    }
    const QByteArray stored = ReadAll(work + "/TessAdmin/TessAdmin.ini");
    // The mark is removed once new passwords are stored; left in, it would make the kit ask at
    // every start.
    EXPECT_FALSE(stored.contains("NewPasswords")) << stored.toStdString();
    // The file now holds the user's own passwords, so neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(work + "/TessAdmin/TessAdmin.ini") & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The next start: the medium's password no longer opens the kit, the new
    // one does, and nothing is asked.
    kite2e::Running run;
    ASSERT_TRUE(kite2e::StartForwarded(run.p, env, kite2e::KitE2e()));
    Control kit(tmp.path() + "/run/kit.sock");
    ASSERT_TRUE(kit.Wait("show frmSplash", "1"));
    EXPECT_EQ(kit.Ask("text frmSplash.txtPwd tessadmin"), "OK");
    EXPECT_EQ(kit.Ask("click frmSplash.cmdOk"), "OK");
    // Asked once and not waited for: the menu must not have opened after the refused password.
    EXPECT_EQ(kit.Ask("show frmMenu"), "0");
    kite2e::EnterWithPassword(kit, "boss");
}

// Edited and saved with nothing changed, the demo's machines file (comments,
// commented-out machines, a hand dispenser's canisters) and its TESSORA.INI
// (LanguageId=0409, LabelPrint=0) and TESSORA.CFG stay byte for byte as they
// were: each demo machine, the balance too, already holds the numbers the
// kit writes for it.
TEST(EndToEnd, SavesWithNothingChangedKeepTheFilesAsWritten)
{
    kite2e::TestApp app;
    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    // The files are read before the kit starts, so the later comparisons are with the demo as it
    // was delivered.
    const QByteArray machines = ReadAll(work + "/MACHINES.INI");
    const QByteArray ini = ReadAll(work + "/TESSORA.INI");
    const QByteArray cfg = ReadAll(work + "/TESSORA.CFG");
    // These two checks make sure the demo still contains the cases the test is about. Without them
    // it could pass on files that have nothing special to preserve.
    ASSERT_TRUE(machines.contains("Descr=Hand dispenser"));
    ASSERT_TRUE(ini.contains("LanguageId=0409\r\n"));
    const QString kitIni = tmp.path() + "/prog/TessAdmin.ini";
    ASSERT_TRUE(kite2e::WriteKitIni(kitIni, work));

    kite2e::Running run;
    ASSERT_TRUE(kite2e::StartForwarded(run.p, kite2e::KitEnvironment(tmp.path(), kitIni, "kit"), kite2e::KitE2e(),
                                       {"/DIR=" + work}));
    Control kit(tmp.path() + "/run/kit.sock");
    ASSERT_NO_FATAL_FAILURE(kite2e::EnterWithPassword(kit, "tessadmin"));
    EXPECT_EQ(kit.Ask("click frmMenu.cmdInstall"), "OK");
    ASSERT_TRUE(kit.Wait("show frmInstall", "1"));
    EXPECT_EQ(kit.Ask("click frmInstall.cmdConfig"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConfig", "1"));

    EXPECT_EQ(kit.Ask("click frmConfig.cmdDispenser"), "OK");
    ASSERT_TRUE(kit.Wait("show frmDispenser", "1"));
    // Machines are edited and saved one at a time, and the file is compared after each, so a
    // change can be laid to the machine that caused it.
    for (const char* machine : {"Demo dispenser", "Demo balance", "Hand dispenser"}) {
        // Adds the machine's name to every failure message inside this pass.
        SCOPED_TRACE(machine);
        ASSERT_EQ(kit.Ask(QString("pick frmDispenser.treDispenser ") + machine), "OK");
        ASSERT_EQ(kit.Ask("click frmDispenser.cmdEdit"), "OK");
        // Each page is confirmed as it stands. The kit thus reads the values into its controls and
        // writes them out again, which is where a rounding or a default could slip in.
        for (const char* page : {"frmWizGroup", "frmWizDisp", "frmWizConfigDisp"}) {
            ASSERT_TRUE(kit.Wait(QString("show ") + page, "1")) << page;
            ASSERT_EQ(kit.Ask(QString("click ") + page + ".cmdNext"), "OK");
        }
        ASSERT_TRUE(kit.Wait("show frmWizConfigDisp", "0"));
        // The caption without " enabled=0" means the button is active: finishing the wizard counts
        // as a change even when no value differs, so the save below really writes.
        ASSERT_TRUE(kit.Wait("read frmDispenser.cmdSave", "Save"));
        EXPECT_EQ(kit.Ask("click frmDispenser.cmdSave"), "OK");
        ASSERT_TRUE(kit.Wait("read frmDispenser.cmdSave", "Save enabled=0"));
        // Compared as std::string, so that a failure shows the two texts in readable form.
        EXPECT_EQ(ReadAll(work + "/MACHINES.INI").toStdString(), machines.toStdString());
    }
    EXPECT_EQ(kit.Ask("click frmDispenser.cmdGoBack"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConfig", "1"));

    // A language picked and picked back enables the save.
    EXPECT_EQ(kit.Ask("click frmConfig.cmdOptions"), "OK");
    ASSERT_TRUE(kit.Wait("show frmConfigOpt", "1"));
    EXPECT_EQ(kit.Ask("pick frmConfigOpt.cboLang I - Italiano"), "OK");
    EXPECT_EQ(kit.Ask("pick frmConfigOpt.cboLang En - English"), "OK");
    ASSERT_TRUE(kit.Wait("read frmConfigOpt.cmdSave", "Save"));
    EXPECT_EQ(kit.Ask("click frmConfigOpt.cmdSave"), "OK");
    ASSERT_TRUE(kit.Wait("read frmConfigOpt.cmdSave", "Save enabled=0"));
    // Both files are compared, because the options shown in this window may come from either.
    EXPECT_EQ(ReadAll(work + "/TESSORA.INI").toStdString(), ini.toStdString());
    EXPECT_EQ(ReadAll(work + "/TESSORA.CFG").toStdString(), cfg.toStdString());
}
