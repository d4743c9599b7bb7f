// The step on several threads against the step on one: the same bodies, bit for bit, after
// every step of stretches in which the balls keep their neighbours for a while (the block
// falling as one, its lists carried along with it down to the floor, a pile at rest), of a wide
// pile landing, where calls take circles beyond their slack again and again (the threads stop, undo
// and go on, and at last hand the step to one thread), and of one settling, where the threads'
// lists outlast a step and the circles that moved beyond their slack since are listed again (a few
// alone, more around them), on the real scene and on a grown and a widened one.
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
                      SceneCase{"falling", [] { buildWideScene(2000); }, 90, 50},
                      SceneCase{"landing", [] { buildWideScene(2000); }, 175, 15},
                      SceneCase{"settling", [] { buildWideScene(2000); }, 330, 40}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// A pile at rest on threads checks its circles against the lists as it integrates them: a
// circle changed between steps (its radius, or pushed beyond the gridded bounds) or a ball added
// must have the lists made again, as on one thread.
struct Edit {
    const char* name;
    void (*apply)(Body& circle);
};

class RestingPileEdited : public ::testing::TestWithParam<Edit> {
  protected:
    ~RestingPileEdited() override { setStepThreads(1); }
};

TEST_P(RestingPileEdited, GivesTheBitsOfOneThread) {
    constexpr int restAt = 1200, before = 12, after = 12;
    ScopedWorld world;
    buildWideScene(2000);
    setStepThreads(1);
    for (int k = 0; k < restAt; ++k)
        stepWorldFast();
    const std::vector<Body> start = captureMoving();
    // Each run on a world of its own, since an edit may add a body.
    const auto run = [&](int threads) {
        ScopedWorld own;
        buildWideScene(2000);
        restoreMoving(start);
        setStepThreads(threads, 0);
        std::vector<std::vector<Body>> steps;
        for (int k = 0; k < before + after; ++k) {
            if (k == before) {
                BodyNode* node = movingBodies.first;
                for (int skip = 0; skip < 1000; ++skip)
                    node = node->next;
                GetParam().apply(node->body);
            }
            stepWorldFast();
            steps.push_back(captureMoving());
        }
        return steps;
    };
    const std::vector<std::vector<Body>> expected = run(1);
    const std::uint64_t threadedBefore = fastStepCounts().threadedSteps;
    const std::vector<std::vector<Body>> got = run(4);
    EXPECT_GT(fastStepCounts().threadedSteps, threadedBefore);
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(std::memcmp(got[k].data(), expected[k].data(), got[k].size() * sizeof(Body)), 0)
            << GetParam().name << ": differs after step " << restAt + k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RestingPileEdited,
    ::testing::Values(Edit{"radius", [](Body& c) { c.radius = 9.0f; }},
                      Edit{"beyond_bounds", [](Body& c) { c.x = 1.0e30f; }},
                      Edit{"ball_added", [](Body&) { createBody(Circle, 1, 2000, 100, 7, 0); }}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvero
