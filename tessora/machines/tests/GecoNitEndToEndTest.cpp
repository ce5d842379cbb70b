// Tessora-e2e offscreen on a copy of the demo installation with a GECOTCP
// machine (its dosing server in this process, on loopback) and a NIT
// machine (the plugin stand-in) switched on: the start-up opens both
// through their real links, with the cancellable wait dialog running.
#include "e2e/harness/DemoRun.h"
#include "sim/gecodosa/GecoDosaSim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using e2e::ReadText;

TEST(GecoNitEndToEnd, TheStartUpOpensBothMachines)
{
    static int argc = 1;
    static char name[] = "machine_gecotcp_nit_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
    const QString caption = "GeCoE2E " + QString::number(::getpid());
    QDir().mkpath(work + "/GECOTCP");
    QDir().mkpath(work + "/nit");
    ASSERT_TRUE(e2e::WriteFile(work + "/GECOTCP/SIM.INI",
                               ("[Sim]\r\nPort=0\r\nCaption=" + caption + "\r\nFileFormula=" + work +
                                "/GECOTCP/Formula.gec\r\n[Canisters]\r\n1=TW;1.5;2;0.2\r\n2=BK;1;2;0.2\r\n")
                                   .toUtf8()));
    // The server's name is held in the program's runtime folder.
    qputenv("XDG_RUNTIME_DIR", (tmp.path() + "/run").toUtf8());
    sim::GecoDosa server((work + "/GECOTCP").toStdString());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TESSORA_BIN_DIR") + "/libnitsim.so",
                            work + "/nit/NIT_ProtocolloSeriale.dll"));

    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(("\r\n[GECOTCP]\r\nLog=1\r\nPort_W=" + QString::number(server.Port()) + "\r\nPort_R=0\r\nCaption=" +
               caption + "\r\nFileFormula=" + work + "/GECOTCP/Formula.gec\r\n[NIT]\r\nPorta=3\r\n")
                  .toUtf8());
    ini.close();
    QFile machines(work + "/MACHINES.INI");
    ASSERT_TRUE(machines.open(QIODevice::Append));
    machines.write("\r\n[Machine 2]\r\nCod=GECOTCP\r\nDescr=GeCo\r\nUnit=1\r\nFraction=10\r\nColGroup=1\r\n"
                   "Canisters=2\r\n1=TW;2000;200;0\r\n2=BK;2000;200;0\r\n"
                   "\r\n[Machine 3]\r\nCod=NIT\r\nDescr=NIT\r\nUnit=1\r\nFraction=10\r\nColGroup=1\r\n"
                   "Canisters=2\r\n1=TW;2000;200;1500\r\n2=BK;2000;200;1500\r\n");
    machines.close();

    QProcessEnvironment env = e2e::DemoEnvironment(tmp.path());
    env.insert("TESSORA_RUN_DIALOGS", "CCancelWaitDlg");
    env.remove("NITSIM_DIR");
    QProcess proc;
    ASSERT_TRUE(e2e::StartProgram(proc, env));
    const QString trace = tmp.path() + "/trace.txt";
    EXPECT_TRUE(e2e::WaitForText(trace, "MACHINES open ", 0, 60000, &proc)) << ReadText(trace).toStdString();
    EXPECT_TRUE(ReadText(trace).contains("GECOTCP(dispenser) NIT(dispenser)")) << ReadText(trace).toStdString();

    // The server saw the start exchange; the plugin its initialisation.
    QElapsedTimer t;
    t.start();
    auto commands = [&] {
        QStringList codes;
        for (const std::string& f : server.Received())
            if (f.size() > 6 && f.substr(4, 2) != "00")
                codes << QString::fromStdString(f.substr(4, 2));
        return codes;
    };
    while (t.elapsed() < 20000 && !commands().contains("02"))
        QThread::msleep(100);
    EXPECT_EQ(commands().mid(0, 2), (QStringList{"01", "02"}));
    EXPECT_TRUE(e2e::WaitForText(work + "/GECOTCP.LOG", "RX  ", 0, 10000, &proc));
    EXPECT_TRUE(e2e::WaitForText(work + "/nit/RECEIVED.LOG", "HInizializza ", 0, 10000, &proc));
    EXPECT_FALSE(ReadText(trace).contains("MESSAGE ")) << ReadText(trace).toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.kill();
    proc.waitForFinished(5000);
}
