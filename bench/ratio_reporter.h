// The console reporter of the benchmarks that compare an operation with a
// plain read of the same files: it also keeps the best time per iteration of
// each benchmark for the ratios (on a busy machine the fastest run is the one
// least disturbed by others).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            bool measured = r.run_type == Run::RT_Iteration ||
                            (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median");
            if (!measured || r.error_occurred)
                continue;
            auto [it, fresh] = per_iteration.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
            if (!fresh && r.GetAdjustedRealTime() < it->second)
                it->second = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> per_iteration;
};

// The whole run of such a program: make builds its files in a fresh
// temporary directory (removed again afterwards, whatever happens), the
// benchmarks run, and report prints the ratios from the best time per
// iteration of each benchmark.
inline int run_benchmarks_on(int argc, char** argv, const char* program,
                             const std::function<bool(const std::string& dir)>& make,
                             const std::function<void(std::map<std::string, double>& best)>& report)
{
    benchmark::Initialize(&argc, argv);
    char tmpl[] = "/tmp/corvbenchXXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    if (!make(dir)) {
        std::fprintf(stderr, "%s: cannot build its files in %s\n", program, dir.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter.per_iteration);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
