// Time per step of the all-pairs reference step on the initial scene: during the drop (the
// first 1000 steps, over and over) and on the pile that has formed by step 3000.
#include <benchmark/benchmark.h>

#include <memory_resource>
#include <vector>

#include "app/scene.h"
#include "physics/body.h"
#include "physics/step.h"

namespace talvero {
namespace {

struct Motion {
    float x, y, vx, vy;
};

class SceneWorld {
  public:
    SceneWorld() { rebuild(); }
    ~SceneWorld() {
        movingBodies = {};
        fixedBodies = {};
    }
    SceneWorld(const SceneWorld&) = delete;
    SceneWorld& operator=(const SceneWorld&) = delete;

    void rebuild() {
        heap_.release();
        movingBodies = createBodyList(heap_);
        fixedBodies = createBodyList(heap_);
        worldParams = {};
        buildInitialScene();
    }

    static std::vector<Motion> capture() {
        std::vector<Motion> motion;
        reset(movingBodies);
        while (const Body* b = advance(movingBodies))
            motion.push_back({b->x, b->y, b->vx, b->vy});
        return motion;
    }

    static void restore(const std::vector<Motion>& motion) {
        reset(movingBodies);
        for (const Motion& m : motion) {
            Body* b = advance(movingBodies);
            b->x = m.x;
            b->y = m.y;
            b->vx = m.vx;
            b->vy = m.vy;
        }
    }

  private:
    std::pmr::monotonic_buffer_resource heap_{4096};
};

void referenceStepDuringTheDrop(benchmark::State& state) {
    SceneWorld world;
    int k = 0;
    for (auto _ : state) {
        stepWorldReference();
        if (++k == 1000) {
            state.PauseTiming();
            world.rebuild();
            k = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(referenceStepDuringTheDrop)->Unit(benchmark::kMillisecond);

void referenceStepOnThePile(benchmark::State& state) {
    SceneWorld world;
    for (int k = 0; k < 3000; ++k)
        stepWorldReference();
    const std::vector<Motion> pile = SceneWorld::capture();
    for (auto _ : state) {
        state.PauseTiming();
        SceneWorld::restore(pile);
        state.ResumeTiming();
        stepWorldReference();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(referenceStepOnThePile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvero

BENCHMARK_MAIN();
