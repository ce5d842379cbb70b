// Tessora-e2e offscreen on a copy of the demo installation whose machine is
// a FAST dispenser on a pseudo-terminal served by the simulator in this
// process: the program's factory makes the driver, the start-up opens it
// through the real serial port (the reset arrives at the machine), and the
// tinting tile is offered.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"
#include "sim/fast/FastSim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using e2e::ReadText;

// Runs the program on a FAST machine at `device`'s pseudo-terminal until
// the machine has been opened (or the time runs out); the trace and
// FAST.LOG of the run.
struct ProgramRun {
    QString trace, comm;
    bool opened = false;
};

ProgramRun RunProgram(const std::shared_ptr<sim::FastSim>& device, bool waitForReset);

TEST(FastEndToEnd, TheProgramOpensTheDispenserOnItsPort)
{
    auto device = std::make_shared<sim::FastSim>(16, false);
    const ProgramRun run = RunProgram(device, true);
    EXPECT_TRUE(run.trace.contains("MACHINES loaded FAST(dispenser)")) << run.trace.toStdString();
    EXPECT_TRUE(run.opened) << run.trace.toStdString();
    EXPECT_FALSE(run.trace.contains("MESSAGE "));
    EXPECT_EQ(device->Terminators().front(), '\n');
    // The communication log of the open: the reset and its final status.
    EXPECT_TRUE(run.comm.contains("Data sent: R\n")) << run.comm.toStdString();
    EXPECT_TRUE(run.comm.contains("Busy=0")) << run.comm.toStdString();
}

TEST(FastEndToEnd, AMachineThatIsNotReadyIsReportedInTheOperatorsWords)
{
    auto device = std::make_shared<sim::FastSim>(16, false);
    sim::FastSim::Flags flags;
    flags.pz = 1;
    device->SetFlags(flags);
    const ProgramRun run = RunProgram(device, false);
    EXPECT_TRUE(run.trace.contains("MESSAGE The dispenser reports:\n1 - The nozzle is not ready (PZ)"))
        << run.trace.toStdString();
}

ProgramRun RunProgram(const std::shared_ptr<sim::FastSim>& device, bool waitForReset)
{
    ProgramRun run;
    static int argc = 1;
    static char name[] = "machine_device_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    device->resetTime = 300;
    device->busyInterval = 100;
    sim::FastPty pty(device);
    std::string error;
    EXPECT_TRUE(pty.Start(&error)) << error;

    QTemporaryDir tmp;
    const QString work = tmp.path() + "/work";
    EXPECT_TRUE(e2e::PrepareDemo(tmp.path()));
    QString machines = "[Machine 0]\r\nCod=FAST\r\nDescr=FAST turntable\r\nUnit=1\r\nFraction=100\r\nColGroup=1\r\n"
                       "Canisters=2\r\n1=TW;2000;200;1500\r\n2=BK;2000;200;1500\r\nPort=" +
                       QString::fromStdString(pty.Path()) + "\r\n";
    EXPECT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", machines.toLatin1()));
    QFile ini(work + "/TESSORA.INI");
    EXPECT_TRUE(ini.open(QIODevice::Append));
    ini.write("\r\n[FAST]\r\nLog=1\r\n");
    ini.close();

    const QString trace = tmp.path() + "/trace.txt";
    QProcess proc;
    EXPECT_TRUE(e2e::StartProgram(proc, e2e::DemoEnvironment(tmp.path())));

    QElapsedTimer t;
    t.start();
    while (t.elapsed() < plat::test::Scaled(60000) && proc.state() == QProcess::Running) {
        const auto sent = device->Commands();
        run.trace = ReadText(trace);
        run.opened = !sent.empty() && sent.front() == "R" && run.trace.contains("MACHINES open ");
        if (run.opened && (waitForReset || run.trace.contains("MESSAGE ")))
            break;
        if (!waitForReset && run.trace.contains("MESSAGE ") && run.trace.contains("MACHINES open "))
            break;
        QThread::msleep(100);
    }
    run.trace = ReadText(trace);
    run.comm = ReadText(work + "/FAST.LOG");
    proc.kill();
    proc.waitForFinished(5000);
    return run;
}
