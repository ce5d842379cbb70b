// The fixture of the tests that run Tessora-e2e on a copy of the demo
// installation: SetUp makes the copy and its environment (`env`, for the
// test's own additions before Start), TearDown prints the program's trace
// when the test failed and ends the program. Header only, so that the
// harness library itself needs no gtest.
#pragma once

#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace e2e {

class DemoTest : public ::testing::Test {
protected:
    // Tests that run simulators and other helpers through QProcess need an
    // application object; a suite with its own hides this one.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    // Ends a helper program the test started: asked first, then killed.
    static void StopProcess(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(plat::test::Scaled(5000)))
            p.kill();
    }
    void SetUp() override
    {
        root = tmp.path();
        work = root + "/work";
        trace = root + "/trace.txt";
        ASSERT_TRUE(PrepareDemo(root));
        env = DemoEnvironment(root);
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts Tessora-e2e with `env` and waits for its start-up.
    void Start()
    {
        ASSERT_TRUE(StartProgram(program, env));
        ASSERT_TRUE(WaitTrace("STARTUP", 120000)) << Trace().toStdString();
        // The start-up's data update runs under a wait dialog whose events
        // would let the test control open a page before the lists are read.
        ASSERT_TRUE(WaitTrace("DATABASES ", 120000)) << Trace().toStdString();
    }
    // The list control's rows registered, as scripts/run.sh does.
    void RegisterRowPanel()
    {
        const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
        QProcess reg;
        reg.setProcessEnvironment(env);
        reg.start(bin + "/regsvr", {bin + "/libRowPanel40.so"});
        ASSERT_TRUE(reg.waitForFinished(plat::test::Scaled(20000)));
    }

    QString Trace() const { return ReadText(trace); }
    int Mark() const { return int(Trace().size()); }
    // Waits for `text` in the trace after `from`; `ms` 0 for the fixture's `traceMs`.
    bool WaitTrace(const QString& text, int ms = 0, int from = 0)
    {
        return WaitForText(trace, text, from, ms > 0 ? ms : traceMs, &program);
    }
    QString Ask(const QString& line) { return AskControl(sock, root + "/run/test.sock", line, 10000, &program); }
    // Asks `line` until its answer contains `part` or `ms` (0: the
    // fixture's `answerMs`) have passed; the last answer.
    QString AnswerWith(const QString& line, const QString& part, int ms = 0)
    {
        QString got;
        QElapsedTimer t;
        t.start();
        const int bound = plat::test::Scaled(ms > 0 ? ms : answerMs);
        while (t.elapsed() < bound) {
            got = Ask(line);
            if (got.contains(part))
                break;
            QThread::msleep(50);
        }
        return got;
    }
    bool WaitAnswer(const QString& line, const QString& part, int ms = 0)
    {
        return AnswerWith(line, part, ms).contains(part);
    }

    int traceMs = 20000;
    int answerMs = 15000;
    QTemporaryDir tmp;
    QString root, work, trace;
    QProcessEnvironment env;
    QProcess program;
    QLocalSocket sock;
};

} // namespace e2e
