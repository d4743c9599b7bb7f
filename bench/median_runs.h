// What the benchmarks' ratio reporters read of a run: with repetitions, only the medians count,
// each under the benchmark's name without its iteration count.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace talvero {

// Whether a run's time goes into the ratios: a run without repetitions, or the median of them.
inline bool countsForRatios(const benchmark::BenchmarkReporter::Run& run) {
    if (run.error_occurred) return false;
    return run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate ||
           run.aggregate_name == "median";
}

// "step/231/falling/fast" for "step/231/falling/fast/iterations:600".
inline std::string ratioName(const benchmark::BenchmarkReporter::Run& run) {
    const std::string name = run.run_name.str();
    return name.substr(0, name.find("/iterations:"));
}

}  // namespace talvero
