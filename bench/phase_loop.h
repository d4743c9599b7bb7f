// The timing loop of every step benchmark: the benchmark's step made over and over on a world
// that goes back to `start` after every `length` steps, the going back left out of the time.
// So a phase of a run (the fall, the settled pile) is measured as often as the benchmark likes,
// always from the same bodies.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "physics/body.h"
#include "testing/world.h"

namespace talvero {

// Calls step(k) for k = 0 .. length - 1, again and again while the state runs.
template <class Step>
void timePhase(benchmark::State& state, const std::vector<Body>& start, std::size_t length,
               Step step) {
    std::size_t k = 0;
    for (auto _ : state) {
        step(k);
        if (++k == length) {
            state.PauseTiming();
            restoreMoving(start);
            k = 0;
            state.ResumeTiming();
        }
    }
}

}  // namespace talvero
