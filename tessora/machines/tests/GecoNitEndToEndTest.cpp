// Tessora-e2e offscreen on a copy of the demo installation with a GECOTCP
// machine (its dosing server in this process, on loopback) and a NIT
// machine (the plugin stand-in) switched on: the start-up opens both
// through their real links, with the cancellable wait dialog running.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"
#include "sim/gecodosa/GecoDosaSim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

#include <unistd.h>

using e2e::ReadText;

TEST(GecoNitEndToEnd, TheStartUpOpensBothMachines)
{
    // QCoreApplication keeps references to argc and argv, so both must outlive it and are static.
    // The object is never deleted, and the other test in this process takes it over if it is
    // already there.
    static int argc = 1;
    static char name[] = "machine_gecotcp_nit_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    // The process number keeps the name apart from that of another run on the same computer.
    // Server and program must be given the same caption.
    const QString caption = "GeCoE2E " + QString::number(::getpid());
    QDir().mkpath(work + "/GECOTCP");
    QDir().mkpath(work + "/nit");
    // Port 0 lets the system choose a free port. The real number is known only after Start, so
    // TESSORA.INI can be completed only after the server is running.
    ASSERT_TRUE(e2e::WriteFile(work + "/GECOTCP/SIM.INI",
                               ("[Sim]\r\nPort=0\r\nCaption=" + caption + "\r\nFileFormula=" + work +
                                "/GECOTCP/Formula.gec\r\n[Canisters]\r\n1=TW;1.5;2;0.2\r\n2=BK;1;2;0.2\r\n")
                                   .toUtf8()));
    // The server's name is held in the program's runtime folder.
    qputenv("XDG_RUNTIME_DIR", (tmp.path() + "/run").toUtf8());
    sim::GecoDosa server((work + "/GECOTCP").toStdString());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // The program loads the plugin under this name from the nit folder; the link puts the
    // simulated library in its place.
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TESSORA_BIN_DIR") + "/libnitsim.so",
                            work + "/nit/NIT_ProtocolloSeriale.dll"));

    // Appended to the demo's settings. The leading line break makes sure that the new section
    // starts on a line of its own.
    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(("\r\n[GECOTCP]\r\nLog=1\r\nPort_W=" + QString::number(server.Port()) + "\r\nPort_R=0\r\nCaption=" +
               caption + "\r\nFileFormula=" + work + "/GECOTCP/Formula.gec\r\n[NIT]\r\nPorta=3\r\n")
                  .toUtf8());
    ini.close();
    QFile machines(work + "/MACHINES.INI");
    ASSERT_TRUE(machines.open(QIODevice::Append));
    // After the demo's three machines.
    machines.write("\r\n[Machine 3]\r\nCod=GECOTCP\r\nDescr=GeCo\r\nUnit=1\r\nFraction=10\r\nColGroup=1\r\n"
                   "Canisters=2\r\n1=TW;2000;200;0\r\n2=BK;2000;200;0\r\n"
                   "\r\n[Machine 4]\r\nCod=NIT\r\nDescr=NIT\r\nUnit=1\r\nFraction=10\r\nColGroup=1\r\n"
                   "Canisters=2\r\n1=TW;2000;200;1500\r\n2=BK;2000;200;1500\r\n");
    machines.close();

    QProcessEnvironment env = e2e::DemoEnvironment(tmp.path());
    // The wait dialog shown while machines open is to run for real in this test.
    env.insert("TESSORA_RUN_DIALOGS", "CCancelWaitDlg");
    // The plugin's log is looked for in work/nit further down, so an inherited value must not
    // reach the program.
    env.remove("NITSIM_DIR");
    QProcess proc;
    ASSERT_TRUE(e2e::StartProgram(proc, env));
    const QString trace = tmp.path() + "/trace.txt";
    // Up to 60 seconds for the program to start and open its machines; the trace is printed on
    // failure because it tells how far it came.
    EXPECT_TRUE(e2e::WaitForText(trace, "MACHINES open ", 0, 60000, &proc)) << ReadText(trace).toStdString();
    EXPECT_TRUE(ReadText(trace).contains("GECOTCP(dispenser) NIT(dispenser)")) << ReadText(trace).toStdString();

    // The server saw the start exchange; the plugin its initialisation.
    QElapsedTimer t;
    t.start();
    // Characters 4 and 5 of a received frame are its command code. Frames of six characters or
    // fewer and those with code 00 are left out, so that only the commands that matter for the
    // order remain.
    auto commands = [&] {
        QStringList codes;
        for (const std::string& f : server.Received())
            if (f.size() > 6 && f.substr(4, 2) != "00")
                codes << QString::fromStdString(f.substr(4, 2));
        return codes;
    };
    // The program talks to the server from its own process, so the exchange may still be under way
    // when the trace line appears.
    while (t.elapsed() < plat::test::Scaled(20000) && !commands().contains("02"))
        QThread::msleep(100);
    // Only the first two codes are fixed, 01 before 02; more may follow.
    EXPECT_EQ(commands().mid(0, 2), (QStringList{"01", "02"}));
    // This file is written because of Log=1 in the section added above.
    EXPECT_TRUE(e2e::WaitForText(work + "/GECOTCP.LOG", "RX  ", 0, 10000, &proc));
    EXPECT_TRUE(e2e::WaitForText(work + "/nit/RECEIVED.LOG", "HInizializza ", 0, 10000, &proc));
    // A message box during start-up would mean that one of the machines failed to open cleanly,
    // even if both are listed as open.
    EXPECT_FALSE(ReadText(trace).contains("MESSAGE ")) << ReadText(trace).toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.kill();
    proc.waitForFinished(5000);
}

// A colour dispensed on a GECOTCP machine from the colour page: the can
// count asked in dialog 200, the formula file handed to the server, the
// dispense logged.
TEST(GecoNitEndToEnd, AColorDispensedOnTheDosingServer)
{
    // Repeated from the first test so that each of them can also run alone.
    static int argc = 1;
    static char name[] = "machine_gecotcp_nit_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    QTemporaryDir tmp;
    const QString root = tmp.path(), work = root + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(root));
    const QString caption = "GeCoE2E2 " + QString::number(::getpid());
    QDir().mkpath(work + "/GECOTCP");
    // Both lists come from the same codes, so canister numbers agree between server and program.
    // The first pass gives 1=TW;1.5;2;0.2 for the server and 1=TW;2000;200;0 for the program.
    QString table, keys;
    const QStringList codes = {"TW", "BK", "YO", "RO", "BO", "HY", "YB", "OR",
                               "RN", "MG", "VI", "BU", "BL", "GR", "GO", "UM"};
    for (int i = 0; i < codes.size(); ++i) {
        table += QString("%1=%2;1.5;2;0.2\r\n").arg(i + 1).arg(codes[i]);
        keys += QString("%1=%2;2000;200;0\r\n").arg(i + 1).arg(codes[i]);
    }
    ASSERT_TRUE(
        e2e::WriteFile(work + "/GECOTCP/SIM.INI",
                       ("[Sim]\r\nPort=0\r\nCaption=" + caption + "\r\nFileFormula=" + work +
                        "/GECOTCP/Formula.gec\r\nFileLog=" + work + "/GECOTCP/LogGeco.gec\r\n[Canisters]\r\n" + table)
                           .toUtf8()));
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
    sim::GecoDosa server((work + "/GECOTCP").toStdString());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // FileFormula and FileLog must be the very paths written to SIM.INI, since the two sides
    // exchange the formula through these files.
    ini.write(("\r\n[GECOTCP]\r\nLog=1\r\nPort_W=" + QString::number(server.Port()) +
               "\r\nPort_R=0\r\nCaption=" + caption + "\r\nFileFormula=" + work +
               "/GECOTCP/Formula.gec\r\nFileLog=" + work + "/GECOTCP/LogGeco.gec\r\nViewer=true\r\n")
                  .toUtf8());
    ini.close();
    // Replaces the demo's machines instead of adding to them, so the colour can only go to this
    // GECOTCP machine.
    ASSERT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", ("[Machine 0]\r\nCod=GECOTCP\r\nDescr=GeCo\r\nUnit=31.2\r\n"
                                                        "Fraction=192\r\nColGroup=1\r\nCanisters=16\r\n" +
                                                        keys)
                                                           .toUtf8()));

    QProcessEnvironment env = e2e::DemoEnvironment(root);
    // The dialog for the can count has to run as well, because the test fills it in through the
    // control socket.
    env.insert("TESSORA_RUN_DIALOGS", "CCancelWaitDlg,CCanCountDlg");
    QProcess proc;
    ASSERT_TRUE(e2e::StartProgram(proc, env));
    const QString trace = root + "/trace.txt";
    // Nothing is sent before start-up is done, and without it the rest has no meaning, hence the
    // hard stop.
    ASSERT_TRUE(e2e::WaitForText(trace, "MACHINES startup done", 0, 60000, &proc))
        << e2e::ReadText(trace).toStdString();
    QLocalSocket sock;
    // Sends one line to the program's test socket and returns its answer. The connection in sock
    // is shared by all calls.
    auto ask = [&](const QString& line) { return e2e::AskControl(sock, root + "/run/test.sock", line, 10000, &proc); };
    // Repeats the same line until the answer contains the part, as pages and dialogs appear some
    // time after the click. The line is sent many times, so it must be a plain query and never a
    // click or an input.
    auto waitAnswer = [&](const QString& line, const QString& part) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(15000)) {
            if (ask(line).contains(part))
                return true;
            QThread::msleep(100);
        }
        return false;
    };
    ASSERT_TRUE(ask("colour INTMATT").startsWith("OK "));
    ASSERT_TRUE(waitAnswer("state", "page=CColorChild"));
    ASSERT_EQ(ask("click 2001 2020"), "OK");
    // Dialog 200: two cans.
    ASSERT_TRUE(waitAnswer("ctl dialog 1129", "visible=1")) << e2e::ReadText(trace).toStdString();
    EXPECT_TRUE(ask("ctl dialog 1180").contains("Number of cans")) << ask("ctl dialog 1180").toStdString();
    ask("ctl dialog 1129 text 2");
    // Taken after the input, so the picture shows the 2 in the field. It is copied out only when a
    // folder is named in the environment.
    ask("grab gecotcp-can-count.png");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(root + "/pictures/gecotcp-can-count.png", QString::fromLocal8Bit(out) + "/gecotcp-can-count.png");
    EXPECT_TRUE(ask("ctl dialog 1 click").startsWith("visible="));
    QFile log(work + "/DISPENSE.LOG");
    QByteArray records;
    QElapsedTimer t;
    t.start();
    // A log record is 44 bytes, so this waits for three of them, 132 bytes. The file is opened
    // anew each time because the program creates and extends it meanwhile.
    while (records.size() < 3 * 44 && t.elapsed() < plat::test::Scaled(30000)) {
        QThread::msleep(100);
        if (log.open(QIODevice::ReadOnly)) {
            records = log.readAll();
            log.close();
        }
    }
    QStringList names;
    // The name lies at byte 8 of a record in a field of 32 and ends at the first zero byte. The
    // condition skips a last record that is not yet complete.
    for (int i = 0; i + 44 <= records.size(); i += 44)
        names << QString::fromLatin1(records.constData() + i + 8, 32).section(QChar(0), 0, 0);
    EXPECT_TRUE(names.contains("YO")) << names.join(",").toStdString() << e2e::ReadText(trace).toStdString();
    EXPECT_TRUE(names.contains("1001")) << names.join(",").toStdString();
    const QString formula = e2e::ReadText(work + "/GECOTCP/Formula.gec");
    // The 2 typed into the dialog has to arrive in the file the server reads.
    EXPECT_TRUE(formula.contains("CanNumber=2\n")) << formula.toStdString();
    EXPECT_TRUE(formula.contains("System=Interior matt emulsion\nBrand=")) << formula.toStdString();
    EXPECT_TRUE(formula.contains("ComponentCode=YO\n")) << formula.toStdString();
    // The program is ended by force, as nothing checked here depends on an orderly exit.
    proc.kill();
    proc.waitForFinished(5000);
}
