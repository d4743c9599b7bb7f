// Time per step of a resting pile across x = 2^23, where the fast step's grids end: the fast
// step against the all-pairs walk it replaces. Contacts push circles out across the bound all
// the time; the fast step must not pay for each of them with a whole build of its lists.
//
//   grid-bound/N/reference, grid-bound/N/fast
//            the first 5 steps of a pile of N balls 2 apart (testing/world.h), over and over
//
// Afterwards the ratios fast / reference are printed; the fast step should never be much
// slower than the walk it replaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/median_runs.h"
#include "bench/phase_loop.h"
#include "physics/fast_step.h"
#include "physics/step.h"
#include "testing/world.h"

namespace talvero {
namespace {

constexpr int phaseSteps = 5;
constexpr int pileSpacing = 2;  // each ball overlaps some 150 others

using StepFunction = std::int32_t (*)();

void runPile(benchmark::State& state, int balls, StepFunction step) {
    ScopedWorld world;
    buildPileAcrossTheGridBound(balls, pileSpacing);
    const std::vector<Body> start = captureMoving();
    const std::uint64_t builds = fastStepCounts().builds;
    timePhase(state, start, phaseSteps, [&](std::size_t) { step(); });
    state.counters["builds_per_step"] = static_cast<double>(fastStepCounts().builds - builds) /
                                        static_cast<double>(state.iterations());
}

std::map<std::string, double> perStep;

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (countsForRatios(run)) perStep[ratioName(run)] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
    using namespace talvero;
    const std::vector<int> sizes = {1000, 2000};
    for (const int balls : sizes) {
        const std::string n = std::to_string(balls);
        for (const bool fast : {false, true}) {
            benchmark::RegisterBenchmark(
                ("grid-bound/" + n + (fast ? "/fast" : "/reference")).c_str(),
                [balls, fast](benchmark::State& state) {
                    runPile(state, balls, fast ? stepWorldFast : stepWorldReference);
                })
                ->Iterations(2 * phaseSteps)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios, fast / reference (the fast step should stay well below 1):\n");
    for (const int balls : sizes) {
        const std::string n = "grid-bound/" + std::to_string(balls);
        const auto fast = perStep.find(n + "/fast");
        const auto reference = perStep.find(n + "/reference");
        if (fast == perStep.end() || reference == perStep.end()) continue;
        std::printf("  %5d balls: %.3f\n", balls, fast->second / reference->second);
    }
    benchmark::Shutdown();
    return 0;
}
