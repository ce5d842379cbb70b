// Start-up to the main page against a bare web-engine program loading the
// same four panes (startup_floor). Each run starts both, one after the other,
// offscreen on a fresh copy of the demo; Tessora-e2e counts as up when its
// trace has the line STARTUP (posted once the main page and both bars have
// loaded), the floor when it prints LOADED. Prints the medians and their
// ratio; with --benchmark_format=json, one JSON document instead.
//   bench_startup [--benchmark_format=json] [runs, default 5] [program, default this build's Tessora-e2e]
#include "e2e/harness/DemoRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBoundMs = 120000; // a broken program fails the run instead of hanging it

void Stop(QProcess& proc)
{
    proc.kill();
    proc.waitForFinished(10000);
}

// Whether the trace has `line` as one of its finished lines. Other lines may
// hold the word: the temporary folder's name does, upper-cased, in LOADED.
bool HasLine(const QString& trace, const QString& line)
{
    const QStringList lines = trace.split('\n');
    // The last piece has no line end yet: it may still be being written.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == line || lines[i] == line + '\r')
            return true;
    return false;
}

// Milliseconds from starting Tessora-e2e until the trace has the line STARTUP; -1 when it never came.
double TimeTessora(const QString& root, const QString& program)
{
    QProcess proc;
    proc.setProcessEnvironment(e2e::DemoEnvironment(root));
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString trace = root + "/trace.txt";
    QElapsedTimer t;
    t.start();
    proc.start(program, {});
    while (t.elapsed() < kBoundMs && proc.state() != QProcess::NotRunning) {
        if (HasLine(e2e::ReadText(trace), QStringLiteral("STARTUP"))) {
            const double ms = double(t.nsecsElapsed()) / 1e6;
            Stop(proc);
            return ms;
        }
        QThread::msleep(2);
    }
    Stop(proc);
    return -1;
}

// Milliseconds from starting the floor program until it prints LOADED; -1 when it never did.
double TimeFloor(const QString& root)
{
    QProcess proc;
    QProcessEnvironment env = e2e::DemoEnvironment(root);
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    proc.start(QStringLiteral(TESSORA_STARTUP_FLOOR), {root + "/work/BACKS/En"});
    QByteArray out;
    while (t.elapsed() < kBoundMs && proc.state() != QProcess::NotRunning) {
        proc.waitForReadyRead(5);
        out += proc.readAllStandardOutput();
        if (out.contains("LOADED")) {
            const double ms = double(t.nsecsElapsed()) / 1e6;
            Stop(proc);
            return ms;
        }
        if (out.contains("FAILED"))
            break;
    }
    Stop(proc);
    return -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool json = args.removeAll(QStringLiteral("--benchmark_format=json")) > 0;
    args.removeAll(QStringLiteral("--benchmark_format=console"));
    const int runs = !args.isEmpty() ? std::max(1, args[0].toInt()) : 5;
    qputenv("TESSORA_SOURCE_DIR", TESSORA_SOURCE_DIR);
    qputenv("TESSORA_BIN_DIR", TESSORA_BIN_DIR);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    const QString program = args.size() > 1 ? args[1] : e2e::TessoraE2e();
    std::vector<double> ours, floor;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        if (!dir.isValid() || !e2e::PrepareDemo(dir.path())) {
            std::fprintf(stderr, "cannot copy the demo\n");
            return 1;
        }
        const double f = TimeFloor(dir.path());
        const double o = TimeTessora(dir.path(), program);
        if (f < 0 || o < 0) {
            std::fprintf(stderr, "run %d: %s did not come up\n", i + 1, f < 0 ? "the floor" : "Tessora-e2e");
            return 1;
        }
        // Runs go to the error stream under JSON, which stdout holds alone.
        std::fprintf(json ? stderr : stdout, "run %d: Tessora-e2e %.0f ms, floor %.0f ms\n", i + 1, o, f);
        std::fflush(json ? stderr : stdout);
        ours.push_back(o);
        floor.push_back(f);
    }
    const double mo = Median(ours), mf = Median(floor);
    if (json) {
        auto list = [](const std::vector<double>& v) {
            std::string s;
            for (double x : v)
                s += (s.empty() ? "" : ", ") + std::to_string(x);
            return "[" + s + "]";
        };
        std::printf("{\n  \"runs\": %d,\n  \"tessora_ms\": %s,\n  \"floor_ms\": %s,\n  \"median_tessora_ms\": %.1f,\n"
                    "  \"median_floor_ms\": %.1f,\n  \"ratios\": [\n    {\"measured\": \"start-up to main page\", "
                    "\"baseline\": \"floor\", \"real_time_ratio\": %.4f}\n  ]\n}\n",
                    runs, list(ours).c_str(), list(floor).c_str(), mo, mf, mo / mf);
        return 0;
    }
    std::printf("median of %d: Tessora-e2e %.0f ms, floor %.0f ms\n", runs, mo, mf);
    std::printf("ratio start-up to main page / floor (medians): real %.2f\n", mo / mf);
    return 0;
}
