// A main for benchmarks that set a result against a baseline of the same
// run: each benchmark is repeated (5 times unless the command line says
// otherwise), and the ratio of the medians of real time is printed for
// every pair given. Absolute times vary with the machine's load; the ratio
// of two medians taken side by side does much less. CPU time counts the
// process's user and system time, which a loaded machine disturbs least.
//
// A pair is named "function" or "function/argument" as the run is. A pair
// the filter selects but that has no result (renamed, failed) ends the
// program with exit 1 and a message: a figure is never dropped unseen.
// With --benchmark_format=json (and --benchmark_out_format=json) the
// ratios are a "ratios" array beside "benchmarks" in the same document;
// otherwise they are lines "ratio A / B (medians): real R, cpu C".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tessora_bench {

struct RatioPair {
    const char* measured;
    const char* baseline;
};

struct RatioOptions {
    // Runs the repetitions of all benchmarks in a shuffled order, so that
    // a measurement and its baseline see the same spells of load.
    bool interleave = false;
};

struct RatioResult {
    std::string measured, baseline;
    bool found = false;
    double real = 0, cpu = 0;
};

// Real and CPU time in ns of a run.
inline std::pair<double, double> RunTimes(const benchmark::BenchmarkReporter::Run& r)
{
    double scale = 1.0;
    switch (r.time_unit) {
    case benchmark::kSecond:
        scale = 1e9;
        break;
    case benchmark::kMillisecond:
        scale = 1e6;
        break;
    case benchmark::kMicrosecond:
        scale = 1e3;
        break;
    default:
        break;
    }
    return {r.GetAdjustedRealTime() * scale, r.GetAdjustedCPUTime() * scale};
}

inline std::string JsonText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Passes everything to the reporter the command line asked for, keeps the
// medians, and adds the ratios at the end.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    // `inner` is not owned: the library keeps its default display reporter.
    RatioReporter(benchmark::BenchmarkReporter* inner, bool json, const std::vector<RatioPair>& pairs)
        : inner_(inner), json_(json), pairs_(pairs)
    {
    }

    bool ReportContext(const Context& context) override
    {
        // The library sets the file reporter's stream on this one.
        inner_->SetOutputStream(&GetOutputStream());
        inner_->SetErrorStream(&GetErrorStream());
        return inner_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty())
                key += "/" + r.run_name.args;
            // With one repetition there is no aggregate: the run is its own median.
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : r.repetitions <= 1)
                medians_[key] = RunTimes(r);
        }
        inner_->ReportRuns(runs);
    }

    void Finalize() override
    {
        results_.clear();
        for (const RatioPair& p : pairs_) {
            RatioResult res{p.measured, p.baseline};
            auto m = medians_.find(p.measured), b = medians_.find(p.baseline);
            if (m != medians_.end() && b != medians_.end() && b->second.first > 0 && b->second.second > 0) {
                res.found = true;
                res.real = m->second.first / b->second.first;
                res.cpu = m->second.second / b->second.second;
            }
            results_.push_back(res);
        }
        std::ostream& out = GetOutputStream();
        if (!json_) {
            inner_->Finalize();
            char line[512];
            for (const RatioResult& r : results_) {
                if (r.found)
                    std::snprintf(line, sizeof line, "ratio %s / %s (medians): real %.2f, cpu %.2f\n",
                                  r.measured.c_str(), r.baseline.c_str(), r.real, r.cpu);
                else
                    std::snprintf(line, sizeof line, "ratio %s / %s (medians): no result\n", r.measured.c_str(),
                                  r.baseline.c_str());
                out << line;
            }
            out.flush();
            return;
        }
        // The JSON reporter's own end closes the list and the document; the
        // ratios go between.
        out << "\n  ],\n  \"ratios\": [";
        for (size_t i = 0; i < results_.size(); ++i) {
            const RatioResult& r = results_[i];
            char nums[128];
            if (r.found)
                std::snprintf(nums, sizeof nums, "\"real_time_ratio\": %.6g, \"cpu_time_ratio\": %.6g", r.real, r.cpu);
            else
                std::snprintf(nums, sizeof nums, "\"error_message\": \"no result\"");
            out << (i ? ",\n" : "\n") << "    {\"measured\": " << JsonText(r.measured)
                << ", \"baseline\": " << JsonText(r.baseline) << ", " << nums << "}";
        }
        out << "\n  ]\n}\n";
        out.flush();
    }

    const std::vector<RatioResult>& Results() const { return results_; }

private:
    benchmark::BenchmarkReporter* inner_;
    bool json_;
    std::vector<RatioPair> pairs_;
    std::map<std::string, std::pair<double, double>> medians_;
    std::vector<RatioResult> results_;
};

// The value of --name=value on the command line; `fallback` when absent.
inline std::string FlagValue(const std::vector<char*>& args, const std::string& name, const std::string& fallback)
{
    std::string value = fallback;
    const std::string key = "--" + name;
    for (size_t i = 1; i < args.size() && args[i]; ++i) {
        const std::string a = args[i];
        if (a == key)
            value = "true";
        else if (a.rfind(key + "=", 0) == 0)
            value = a.substr(key.size() + 1);
    }
    return value;
}

inline bool FlagTrue(const std::string& v)
{
    return v == "true" || v == "1" || v == "yes" || v == "t" || v == "y";
}

// Whether --benchmark_filter lets `name` run, as the library matches it.
inline bool Selected(const std::string& filter, const std::string& name)
{
    if (filter.empty() || filter == "." || filter == "all")
        return true;
    const bool negative = filter[0] == '-';
    try {
        const std::regex re(negative ? filter.substr(1) : filter, std::regex::extended);
        return std::regex_search(name, re) != negative;
    } catch (const std::regex_error&) {
        return true;
    }
}

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs, RatioOptions options = {})
{
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
    if (FlagValue(args, "benchmark_repetitions", "").empty())
        args.push_back(reps.data());
    if (options.interleave && FlagValue(args, "benchmark_enable_random_interleaving", "").empty())
        args.push_back(interleave.data());
    const bool json = FlagValue(args, "benchmark_format", "console") == "json";
    const std::string outFormat = FlagValue(args, "benchmark_out_format", "json");
    const bool toFile = !FlagValue(args, "benchmark_out", "").empty();
    const bool listOnly = FlagTrue(FlagValue(args, "benchmark_list_tests", "false"));
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    RatioReporter display(benchmark::CreateDefaultDisplayReporter(), json, pairs);
    // A CSV file gets the library's own reporter, without the ratios.
    std::unique_ptr<benchmark::BenchmarkReporter> fileInner;
    if (toFile && outFormat == "json")
        fileInner = std::make_unique<benchmark::JSONReporter>();
    else if (toFile && outFormat == "console")
        fileInner = std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    std::unique_ptr<RatioReporter> file;
    if (fileInner)
        file = std::make_unique<RatioReporter>(fileInner.get(), outFormat == "json", pairs);
    benchmark::RunSpecifiedBenchmarks(&display, file.get());
    benchmark::Shutdown();
    if (listOnly)
        return 0;
    const std::string filter = benchmark::GetBenchmarkFilter();
    int status = 0;
    // Nothing ran at all (a filter that matched nothing): every pair is missing.
    std::vector<RatioResult> results = display.Results();
    if (results.empty())
        for (const RatioPair& p : pairs)
            results.push_back({p.measured, p.baseline});
    for (const RatioResult& r : results) {
        if (r.found || !Selected(filter, r.measured) || !Selected(filter, r.baseline))
            continue;
        std::fprintf(stderr,
                     "no result for the pair %s / %s: is each name a benchmark of this program, and did it run?\n",
                     r.measured.c_str(), r.baseline.c_str());
        status = 1;
    }
    return status;
}

} // namespace tessora_bench
