// The fast step against the all-pairs walk: identical worlds after every step, over long runs
// of the real scene and over many generated scenes, and in the worlds that stress its paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/scene.h"
#include "physics/bits.h"
#include "physics/circle_contact.h"
#include "physics/fast_step.h"
#include "physics/geometry.h"
#include "physics/step.h"
#include "testing/world.h"

namespace talvero {
namespace {

// Steps both worlds side by side; fails at the first step after which they differ.
void expectSameRun(World& reference, World& fast, int steps, const std::string& label) {
    for (int step = 1; step <= steps; ++step) {
        reference.enter([] { stepWorldReference(); });
        fast.enter([] { stepWorldFast(); });
        if (auto difference = firstDifference(reference, fast)) {
            FAIL() << label << ": after step " << step << ", " << *difference;
        }
    }
}

// Two worlds built alike, stepped side by side.
template <typename Build>
void expectSameRunFrom(const Build& build, int steps, const std::string& label) {
    World reference, fast;
    reference.enter(build);
    fast.enter(build);
    expectSameRun(reference, fast, steps, label);
}

// The two walks are compared by value: bit for bit, but any NaN equal to any NaN, since IEEE
// arithmetic leaves a NaN's sign and payload to the order of the operands, which compilers and
// the two walks choose differently.
TEST(Differential, AnyNaNIsTheSameResultAndEveryOtherBitCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(canonicalBits(nan), 0x7fc00000u);
    EXPECT_EQ(canonicalBits(-nan), 0x7fc00000u);
    EXPECT_EQ(canonicalBits(bitCast<float>(0x7f800001u)), 0x7fc00000u);  // signalling
    EXPECT_EQ(canonicalBits(bitCast<float>(0xffffffffu)), 0x7fc00000u);
    EXPECT_EQ(canonicalBits(-0.0f), 0x80000000u);
    EXPECT_EQ(canonicalBits(std::numeric_limits<float>::infinity()), 0x7f800000u);

    const struct {
        float first, second;
        bool same;
    } cases[] = {
        {nan, -nan, true},
        {nan, bitCast<float>(0xffc00001u), true},
        {0.0f, -0.0f, false},
        {1.0f, std::nextafter(1.0f, 2.0f), false},
        {nan, std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& c : cases) {
        World one, other;
        for (World* w : {&one, &other}) {
            w->enter([&] {
                Body& body = createBody(Circle, 1, 10, 20, 7, 0);
                body.vx = w == &one ? c.first : c.second;
            });
        }
        EXPECT_EQ(!firstDifference(one, other).has_value(), c.same)
            << std::hex << bitCast<std::uint32_t>(c.first) << " against "
            << bitCast<std::uint32_t>(c.second);
    }
}

// The real scene, in shards that run in parallel: each shard gets to its first step with the
// fast step alone (the shard before it checks those steps) and then compares both walks.
class RealSceneShard : public ::testing::TestWithParam<int> {};

constexpr int shardSteps = 2500;

TEST_P(RealSceneShard, MatchesReferenceAtEveryStep) {
    World reference, fast;
    reference.enter(buildInitialScene);
    fast.enter(buildInitialScene);
    const int skip = GetParam() * shardSteps;
    for (int step = 0; step < skip; ++step) {
        reference.enter([] { stepWorldFast(); });
        fast.enter([] { stepWorldFast(); });
    }
    expectSameRun(reference, fast, shardSteps, "real scene from step " + std::to_string(skip));
}

INSTANTIATE_TEST_SUITE_P(Steps0To20000, RealSceneShard, ::testing::Range(0, 8));

// Generated scenes: a small container, a mix of body kinds and radii, overlapping starts,
// fixed circles, moving segments, bodies without shape, and circles far away, huge or
// non-finite. The generator maps raw mt19937 output itself, so every platform builds the same
// scenes.
class Generator {
  public:
    explicit Generator(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [low, high].
    std::int32_t in(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint64_t>(std::int64_t{high} - low) + 1;
        return static_cast<std::int32_t>(low + static_cast<std::int64_t>(engine_() % span));
    }
    bool chance(int percent) { return in(0, 99) < percent; }
    float velocity() { return static_cast<float>(in(-300, 300)) / 100.0f; }

  private:
    std::mt19937 engine_;
};

void buildGeneratedScene(std::uint32_t seed) {
    Generator g(seed);
    worldParams.timeStep = 0.005f;
    worldParams.gravityX = g.chance(20) ? static_cast<float>(g.in(-3, 3)) : 0.0f;
    worldParams.gravityY = g.chance(90) ? 9.81f : 0.0f;
    const float elasticities[] = {0.9f, 1.0f, 0.5f};
    worldParams.elasticity = elasticities[g.in(0, 2)];

    // A box open at the top with leaning sides, plus a few walls anywhere, of any length.
    const std::int32_t width = g.in(120, 400);
    const std::int32_t floorY = g.in(150, 400);
    createBody(Segment, 0, 0, 0, g.in(-2, 2), floorY);
    createBody(Segment, 0, 0, floorY, width, g.in(-20, 20));
    createBody(Segment, 0, width, floorY, g.in(-2, 2), -floorY);
    for (int k = g.in(0, 4); k > 0; --k) {
        const std::int32_t length = g.chance(20) ? 0 : g.in(1, 200);
        createBody(Segment, 0, g.in(-20, width + 20), g.in(0, floorY), g.in(-length, length),
                   g.in(-length, length));
    }
    for (int k = g.in(0, 3); k > 0; --k) {
        createBody(Circle, 0, g.in(0, width), g.in(0, floorY), g.in(-1, 25), 0);
    }
    if (g.chance(10)) createBody(3, 0, 1, 2, 3, 4);  // a fixed body without shape

    const int bodies = g.in(10, 90);
    for (int k = 0; k < bodies; ++k) {
        const int what = g.in(0, 99);
        Body* body = nullptr;
        if (what < 80) {
            const std::int32_t radius = g.chance(85) ? g.in(2, 12) : g.in(-2, 40);
            body = &createBody(Circle, 1, g.in(0, width), g.in(-100, floorY), radius, 0);
        } else if (what < 85) {
            body = &createBody(Segment, 1, g.in(0, width), g.in(0, floorY), g.in(-30, 30),
                               g.in(-30, 30));
        } else if (what < 88) {
            body = &createBody(g.in(-1, 5) * 3, 1, g.in(0, width), 0, g.in(1, 9), 0);
        } else if (what < 94) {
            // Far away, huge, or beyond the float range of the grid.
            const std::int32_t far[] = {std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::min(),
                                        16777216,
                                        -8388609,
                                        1000000000,
                                        8388607};
            body = &createBody(Circle, 1, far[g.in(0, 5)], far[g.in(0, 5)], g.in(1, 12), 0);
        } else {
            body = &createBody(Circle, 1, g.in(0, width), g.in(0, floorY), g.in(1, 12), 0);
            const float strange[] = {std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(), 3.0e38f};
            (g.chance(50) ? body->x : body->y) = strange[g.in(0, 3)];
        }
        body->vx = g.velocity();
        body->vy = g.velocity();
    }
    // A pile of balls dropped onto one spot: starts that overlap deeply.
    if (g.chance(40)) {
        const std::int32_t x = g.in(10, width - 10);
        for (int k = g.in(2, 8); k > 0; --k)
            createBody(Circle, 1, x + g.in(-3, 3), 20, 7, 0);
    }
}

class GeneratedScenes : public ::testing::TestWithParam<int> {};

constexpr int scenesPerShard = 25;
constexpr int generatedSteps = 250;

TEST_P(GeneratedScenes, MatchReferenceAtEveryStep) {
    for (int k = 0; k < scenesPerShard; ++k) {
        const auto seed = static_cast<std::uint32_t>(GetParam() * scenesPerShard + k);
        expectSameRunFrom([seed] { buildGeneratedScene(seed); }, generatedSteps,
                          "scene " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedScenes, ::testing::Range(0, 8));

std::string walkName(const ::testing::TestParamInfo<CandidateWalk>& info) {
    return info.param == CandidateWalk::PresentCells ? "PresentCells" : "AnchoredLists";
}

// Each walk held for a whole run, whatever the motion: the anchored lists, and the present-cell
// walk that otherwise runs only while circles move far at almost every contact.
class HeldWalk : public ::testing::TestWithParam<CandidateWalk> {
  protected:
    HeldWalk() { setCandidateWalk(GetParam()); }
    ~HeldWalk() override { setCandidateWalk(CandidateWalk::Automatic); }
};

TEST_P(HeldWalk, RealSceneMatchesReference) {
    expectSameRunFrom(buildInitialScene, 3000, "real scene");
}

TEST_P(HeldWalk, GeneratedScenesMatchReference) {
    for (std::uint32_t seed = 2000; seed < 2060 && !HasFailure(); ++seed) {
        expectSameRunFrom([seed] { buildGeneratedScene(seed); }, generatedSteps,
                          "scene " + std::to_string(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, HeldWalk,
                         ::testing::Values(CandidateWalk::AnchoredLists,
                                           CandidateWalk::PresentCells),
                         walkName);

// A pile with a crowd spread far and wide around it: knots of three overlapping balls scattered
// over a square hundreds of times the pile's size, so that many present cells lie off the
// grid's flat part, in a table that has to grow.
TEST(PresentCells, CrowdSpreadFarAndWideMatchesReference) {
    const auto build = [] {
        worldParams = {0.005f, 0.0f, 9.81f, 0.9f};
        createBody(Segment, 0, 0, 400, 300, 0);
        for (int k = 0; k < 300; ++k)
            createBody(Circle, 1, 10 + 15 * (k % 20), 100 + 15 * (k / 20), 7, 0);
        Generator g(7);
        for (int k = 0; k < 80; ++k) {
            const std::int32_t x = g.in(-20000, 20000);
            const std::int32_t y = g.in(-20000, 20000);
            createBody(Circle, 1, x, y, 7, 0);
            createBody(Circle, 1, x + g.in(-6, 6), y + g.in(-6, 6), g.in(3, 9), 0);
            createBody(Circle, 1, x + g.in(-6, 6), y + g.in(-6, 6), g.in(3, 9), 0);
        }
    };
    setCandidateWalk(CandidateWalk::PresentCells);
    expectSameRunFrom(build, 150, "crowd spread far and wide");
    setCandidateWalk(CandidateWalk::Automatic);
}

// A loose circle (radius below 1) bounces off a wall into a gridded ball at rest, after that
// ball's turn in the pass has found nothing to do: its next turn must not be taken as quiet.
TEST(PresentCells, LooseCirclePushedByAWallIntoARestingBallMatchesReference) {
    const auto build = [] {
        worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
        createBody(Segment, 0, 109, 80, 0, 40);
        createBody(Circle, 1, 100, 100, 7, 0);
        Body& loose = createBody(Circle, 1, 0, 100, 1, 0);
        loose.x = 107.6f;
        loose.radius = 0.9f;
        loose.vx = 1;
    };
    setCandidateWalk(CandidateWalk::PresentCells);
    expectSameRunFrom(build, 5, "loose circle off a wall");
    setCandidateWalk(CandidateWalk::Automatic);
}

// A contact that pushes a circle out of the gridded bounds makes the anchored walk build its
// lists afresh in the middle of a pass, while it is following its sequence of calls; the walk
// must go on from the new lists alone. The two circles overlap at rest across x = 2^23.
TEST(AnchoredLists, CirclePushedOutOfTheGridMidPassMatchesReference) {
    const auto build = [] {
        worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
        createBody(Circle, 1, 8388600, 0, 7, 0);
        createBody(Circle, 1, 8388606, 0, 7, 0);
    };
    setCandidateWalk(CandidateWalk::AnchoredLists);
    expectSameRunFrom(build, 3, "circles across x = 2^23");
    setCandidateWalk(CandidateWalk::Automatic);
}

// A resting pile across x = 2^23 sends circles out of the gridded bounds at almost every
// contact. Each becomes loose where it is; the lists are built afresh at most once a step, or
// the fast step would be many times slower than the walk it replaces.
TEST(AnchoredLists, PileAcrossTheGridBoundBuildsAtMostOnceAStep) {
    const auto build = [] { buildPileAcrossTheGridBound(300, 12); };
    World reference, fast;
    reference.enter(build);
    fast.enter(build);
    for (const CandidateWalk walk : {CandidateWalk::Automatic, CandidateWalk::AnchoredLists}) {
        setCandidateWalk(walk);
        constexpr int steps = 4;
        const std::uint64_t before = fastStepCounts().builds;
        expectSameRun(reference, fast, steps, "pile across x = 2^23");
        EXPECT_LE(fastStepCounts().builds - before, std::uint64_t{steps});
    }
    setCandidateWalk(CandidateWalk::Automatic);
}

// The most dangerous pair for the grids: two circles as far apart as two circles on each other's
// list can be (their radii and both drift limits), which then each drift almost as far as their
// limit towards the other and overlap without either being anchored again. The grid of anchors
// must put them in neighbouring cells wherever they lie: the pair is placed at every half pixel
// across a few cells, in x and in y, and the step after they start moving is compared with the
// all-pairs walk.
class FarthestListedPair : public ::testing::TestWithParam<CandidateWalk> {
  protected:
    FarthestListedPair() {
        setDriftLimits(drift, drift);
        setCandidateWalk(GetParam());
    }
    ~FarthestListedPair() override {
        setDriftLimits(defaultSmallestDrift, defaultLargestDrift);
        setCandidateWalk(CandidateWalk::Automatic);
    }
    static constexpr float drift = 4.0f;
};

TEST_P(FarthestListedPair, OverlapsWhereverItLies) {
    // Radius sum 14: listed up to 14 + 2 * 4 (and a little rounding allowance) apart. Each
    // moves 3.999, within its limit, and they end 13.992 apart.
    constexpr float apart = 21.99f;
    constexpr float move = 3.999f;
    for (const Vec2 direction : {Vec2{1.0f, 0.0f}, Vec2{0.0f, 1.0f}}) {
        for (int k = 0; k < 120; ++k) {
            const Vec2 a{100.0f + 0.5f * static_cast<float>(k), 200.0f};
            // Lists built afresh for each placement, not carried over from the last one.
            setCandidateWalk(GetParam());
            World reference, fast;
            for (World* w : {&reference, &fast}) {
                w->enter([&] {
                    worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
                    createBody(Circle, 1, 0, 0, 7, 0);
                    createBody(Circle, 1, 0, 0, 7, 0);
                    Body& first = movingBodies.first->body;
                    Body& second = movingBodies.last->body;
                    first.x = a.x;
                    first.y = a.y;
                    second.x = a.x + apart * direction.x;
                    second.y = a.y + apart * direction.y;
                });
            }
            // The first step lists the pair at rest; then they move towards each other.
            expectSameRun(reference, fast, 1, "at rest");
            for (World* w : {&reference, &fast}) {
                w->enter([&] {
                    Body& first = movingBodies.first->body;
                    Body& second = movingBodies.last->body;
                    first.vx = move * direction.x;
                    first.vy = move * direction.y;
                    second.vx = -move * direction.x;
                    second.vy = -move * direction.y;
                });
            }
            expectSameRun(reference, fast, 1,
                          "pair from (" + std::to_string(a.x) + ", " + std::to_string(a.y) +
                              ") along (" + std::to_string(direction.x) + ", " +
                              std::to_string(direction.y) + ")");
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, FarthestListedPair,
                         ::testing::Values(CandidateWalk::AnchoredLists,
                                           CandidateWalk::PresentCells),
                         walkName);

// A deep pile bursting apart anchors a circle again at almost every contact, each anchoring
// listing hundreds of partners: the step goes over to the present-cell walk in the middle of its
// first pass, and gives the same result.
TEST(AutomaticWalk, DeepPileBurstingApartGoesOverToThePresentCellsMidStep) {
    const auto build = [] {
        worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
        for (int k = 0; k < 400; ++k)
            createBody(Circle, 1, 500 + 2 * (k % 20), 2 * (k / 20), 7, 0);
    };
    World reference, fast;
    reference.enter(build);
    fast.enter(build);
    setCandidateWalk(CandidateWalk::Automatic);
    const FastStepCounts before = fastStepCounts();
    expectSameRun(reference, fast, 1, "deep pile, first step");
    EXPECT_EQ(fastStepCounts().presentCellSteps - before.presentCellSteps, 1u);
    expectSameRun(reference, fast, 3, "deep pile");
}

// With drift limits this small almost every contact re-lists a circle, mid-walk, so the paths
// that resume a walk on changed lists run all the time, in either walk; the result must not
// change.
class TinyDriftLimits : public ::testing::TestWithParam<CandidateWalk> {
  protected:
    TinyDriftLimits() {
        setDriftLimits(0.01f, 0.05f);
        setCandidateWalk(GetParam());
    }
    ~TinyDriftLimits() override {
        setDriftLimits(defaultSmallestDrift, defaultLargestDrift);
        setCandidateWalk(CandidateWalk::Automatic);
    }
};

TEST_P(TinyDriftLimits, RealSceneMatchesReference) {
    expectSameRunFrom(buildInitialScene, 1000, "real scene with tiny drift limits");
}

TEST_P(TinyDriftLimits, GeneratedScenesMatchReference) {
    for (std::uint32_t seed = 1000; seed < 1030 && !HasFailure(); ++seed) {
        expectSameRunFrom([seed] { buildGeneratedScene(seed); }, generatedSteps,
                          "scene " + std::to_string(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, TinyDriftLimits,
                         ::testing::Values(CandidateWalk::AnchoredLists,
                                           CandidateWalk::PresentCells),
                         walkName);

}  // namespace
}  // namespace talvero
