// For the tests that start an end-to-end variant (Tessora-e2e, and the kit
// it calls) on a copy of the demo installation and talk to its control
// socket: the copy, the environment, waiting for the trace, and asking the
// control. No gtest here: the tests assert on what these return.
#pragma once

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace e2e {

// Writes `bytes` as the whole file; false when it cannot be opened.
bool WriteFile(const QString& path, const QByteArray& bytes);
// The whole file as UTF-8; empty when it cannot be read.
QString ReadText(const QString& path);

// Under `root`: the demo installation copied to "work", the folders "prog",
// "reg", "run" (the user's only) and "pictures", the program's TESSORA.INI
// in "prog" pointing at the work folder, and WINTINT.INI asking for the
// delayed start-up at once. False when the copy failed.
bool PrepareDemo(const QString& root);
// The environment that runs a variant offscreen on that copy: its
// settings, registry, trace ("trace.txt"), automatic answers, control
// socket ("run/test.sock") and pictures.
QProcessEnvironment DemoEnvironment(const QString& root);
// Tessora-e2e of this build.
QString TessoraE2e();

// Starts `program` with `env`, its errors forwarded; false when it did not start.
bool StartProgram(QProcess& proc, const QProcessEnvironment& env, const QString& program = TessoraE2e());
// Waits up to `ms` (times the test time scale) until the file at `path`
// holds `text` (after `from`
// characters); stops waiting when `proc` (if given) has ended.
bool WaitForText(const QString& path, const QString& text, int from = 0, int ms = 20000,
                 const QProcess* proc = nullptr);

// One command line to the control at `path`, its answer line back. The
// control opens as the program's main loop starts, so the first command
// tries to connect for up to `connectMs` (`tryMs` each), fewer when `proc`
// (if given) has ended; "no connection" then.
QString AskControl(QLocalSocket& sock, const QString& path, const QString& line, int connectMs = 10000,
                   const QProcess* proc = nullptr, int tryMs = 1000);

} // namespace e2e
