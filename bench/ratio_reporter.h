// The console reporter of the benchmarks that compare an operation with a
// plain read of the same files: it also keeps the best time per iteration of
// each benchmark for the ratios (on a busy machine the fastest run is the one
// least disturbed by others).
#pragma once

#include <map>
#include <string>
#include <vector>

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
