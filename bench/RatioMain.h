// A main for benchmarks that set a result against a baseline of the same
// run: each benchmark is repeated (5 times unless the command line says
// otherwise), and the ratio of the medians of real time is printed for
// every pair given. Absolute times vary with the machine's load; the ratio
// of two medians taken side by side does much less. CPU time counts the
// process's user and system time, which a loaded machine disturbs least.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessora_bench {

struct RatioPair {
    const char* measured;
    const char* baseline;
};

class MedianCollector : public benchmark::ConsoleReporter {
public:
    // Real and CPU time in ns by run name.
    std::map<std::string, std::pair<double, double>> medians;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = {r.GetAdjustedRealTime() * UnitScale(r.time_unit),
                                                     r.GetAdjustedCPUTime() * UnitScale(r.time_unit)};
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double UnitScale(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
};

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs)
{
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given)
        args.push_back(reps.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioPair& p : pairs) {
        auto m = reporter.medians.find(p.measured), b = reporter.medians.find(p.baseline);
        if (m == reporter.medians.end() || b == reporter.medians.end() || b->second.first <= 0 || b->second.second <= 0)
            continue;
        std::printf("ratio %s / %s (medians): real %.2f, cpu %.2f\n", p.measured, p.baseline,
                    m->second.first / b->second.first, m->second.second / b->second.second);
    }
    return 0;
}

} // namespace tessora_bench
