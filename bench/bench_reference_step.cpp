// Time per step of the all-pairs reference step on the initial scene: during the drop (the
// first 1000 steps, over and over) and on the pile that has formed by step 3000.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/phase_loop.h"
#include "common/scene.h"
#include "physics/body.h"
#include "physics/step.h"
#include "testing/world.h"

namespace talvero {
namespace {

void referenceStepDuringTheDrop(benchmark::State& state) {
    ScopedWorld world;
    buildInitialScene();
    const std::vector<Body> start = captureMoving();
    timePhase(state, start, 1000, [](std::size_t) { stepWorldReference(); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(referenceStepDuringTheDrop)->Unit(benchmark::kMillisecond);

void referenceStepOnThePile(benchmark::State& state) {
    ScopedWorld world;
    buildInitialScene();
    for (int k = 0; k < 3000; ++k)
        stepWorldReference();
    const std::vector<Body> pile = captureMoving();
    for (auto _ : state) {
        state.PauseTiming();
        restoreMoving(pile);
        state.ResumeTiming();
        stepWorldReference();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(referenceStepOnThePile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvero

BENCHMARK_MAIN();
