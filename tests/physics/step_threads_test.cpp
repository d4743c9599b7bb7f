// The step on several threads against the step on one: the same bodies, bit for bit, after
// every step of stretches in which the balls keep their neighbours for a while (the block
// falling as one, a pile at rest) and of a wide pile landing, where calls take circles beyond
// their slack again and again (the threads stop, undo and go on, and at last hand the step to
// one thread), on the real scene and on a grown and a widened one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/scene.h"
#include "physics/fast_step.h"
#include "testing/world.h"

namespace talvero {
namespace {

// Thread counts that cut the circles evenly and unevenly, and more threads than the machine
// that runs the tests may have cores.
constexpr int threadCounts[] = {2, 3, 4, 7, 8};

struct SceneCase {
    const char* name;
    void (*build)();
    int from;   // the first step of the stretch
    int steps;  // compared from there
};

class StepThreads : public ::testing::TestWithParam<SceneCase> {
  protected:
    ~StepThreads() override { setStepThreads(1); }
};

TEST_P(StepThreads, GiveTheBitsOfOneThreadAtEveryStep) {
    const SceneCase& scene = GetParam();
    ScopedWorld world;
    scene.build();
    setStepThreads(1);
    for (int k = 0; k < scene.from; ++k)
        stepWorldFast();
    const std::vector<Body> start = captureMoving();
    std::vector<std::vector<Body>> expected;
    for (int k = 0; k < scene.steps; ++k) {
        stepWorldFast();
        expected.push_back(captureMoving());
    }
    for (const int threads : threadCounts) {
        // Even the smallest world on the threads.
        setStepThreads(threads, 0);
        restoreMoving(start);
        const std::uint64_t before = fastStepCounts().threadedSteps;
        for (int k = 0; k < scene.steps; ++k) {
            stepWorldFast();
            const std::vector<Body> bodies = captureMoving();
            ASSERT_EQ(std::memcmp(bodies.data(), expected[k].data(), bodies.size() * sizeof(Body)),
                      0)
                << scene.name << ", " << threads << " threads: differs after step "
                << scene.from + k + 1;
        }
        // Many of them: the first may find a world the step has not seen yet, steps in which
        // hardly a circle drifts take the anchored lists, whose new levels are made on one
        // thread until they have lasted a few steps, and the slow start of a fall has no calls.
        EXPECT_GE(4 * (fastStepCounts().threadedSteps - before), std::uint64_t(scene.steps))
            << scene.name << ", " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, StepThreads,
    ::testing::Values(SceneCase{"real", buildInitialScene, 1500, 60},
                      SceneCase{"grown", [] { buildGrownScene(2000); }, 0, 30},
                      SceneCase{"wide", [] { buildWideScene(2000); }, 1200, 40},
                      SceneCase{"landing", [] { buildWideScene(2000); }, 175, 15}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvero
