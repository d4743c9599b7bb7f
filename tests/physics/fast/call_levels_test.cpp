// The passes of a call sequence made in levels: what the levels hold, and that making the calls
// by them gives the bits the same calls give in order, or puts every circle back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "physics/fast/call_levels.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
#include "testing/world.h"

namespace talvero::fast {
namespace {

// Rows of circles of radius 5, each pressed into its neighbours and moving, above a floor that
// the lowest row sinks into, so that calls find contacts and chains of them run through every
// circle. Each circle's calls are the floor, then every later circle near enough to touch, as
// the walk lists them.
struct Cluster {
    ScopedWorld world;
    std::vector<Body> bodies;  // the circles, then the floor
    std::vector<Body*> circles;
    std::vector<SequenceCall> sequence;

    Cluster(int rows, int columns, float driftSquared) {
        worldParams.elasticity = 0.75f;
        const auto count = static_cast<std::size_t>(rows * columns);
        bodies.resize(count + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const auto row = static_cast<float>(i / static_cast<std::size_t>(columns));
            const auto column = static_cast<float>(i % static_cast<std::size_t>(columns));
            Body& b = bodies[i];
            b.kind = Circle;
            b.movable = 1;
            b.mass = 1.0f + static_cast<float>(i % 3);
            b.x = 100.0f + 9.5f * column + 4.5f * static_cast<float>(static_cast<int>(row) % 2);
            b.y = 200.0f - 9.0f * row;
            b.vx = 0.25f * static_cast<float>(i % 2) - 0.1f;
            b.vy = 0.5f;
            b.radius = 5.0f;
            circles.push_back(&b);
        }
        Body& floor = bodies[count];
        floor.kind = Segment;
        floor.startX = 50.0f;
        floor.startY = 204.0f;
        floor.dx = 10.0f * static_cast<float>(columns) + 100.0f;
        for (std::size_t i = 0; i < count; ++i) {
            Body& a = *circles[i];
            const Vec2 anchorA{a.x, a.y};
            const auto self = static_cast<std::int32_t>(i);
            sequence.push_back({&a, &floor, 0.0f, self, -1, anchorA, {}, driftSquared, 0.0f});
            for (std::size_t j = i + 1; j < count; ++j) {
                Body& b = *circles[j];
                const float dx = a.x - b.x;
                const float dy = a.y - b.y;
                if (dx * dx + dy * dy > 12.0f * 12.0f) continue;
                sequence.push_back({&a, &b, overlapLimit(a.radius + b.radius), self,
                                    static_cast<std::int32_t>(j), anchorA, Vec2{b.x, b.y},
                                    driftSquared, driftSquared});
            }
        }
    }

    // The passes in order, as the walk makes them.
    void inOrder(int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            for (const SequenceCall& call : sequence) {
                if (call.other >= 0) {
                    collidePairWithin(*call.a, *call.b, call.limit);
                } else if (!wallLineMisses(*call.b, *call.a)) {
                    collideFixed(*call.a, *call.b);
                }
            }
        }
    }
};

bool sameBodies(const std::vector<Body>& a, const std::vector<Body>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(Body)) == 0;
}

TEST(CallLevels, HoldEveryCallOnceAPassWithEachCirclesCallsInOrder) {
    struct Case {
        int rows, columns, passes;
    };
    // The last: more calls than the levels take in at once.
    const Case cases[] = {{2, 3, 1}, {2, 3, 3}, {2, 3, 10}, {20, 40, 3}};
    for (const auto [rows, columns, passes] : cases) {
        Cluster cluster(rows, columns, 1.0f);
        const std::vector<SequenceCall>& sequence = cluster.sequence;
        CallLevels levels;
        levels.make(sequence, cluster.circles.size(), passes);
        ASSERT_EQ(levels.passes(), passes);
        ASSERT_EQ(levels.calls(), sequence.size() * static_cast<std::size_t>(passes));
        ASSERT_EQ(levels.levels().back().begin, levels.calls());

        std::vector<std::vector<std::uint32_t>> byCircle(cluster.circles.size());
        for (std::size_t level = 0; level + 1 < levels.levels().size(); ++level) {
            const CallLevels::Level here = levels.levels()[level];
            const std::uint32_t end = levels.levels()[level + 1].begin;
            ASSERT_LE(here.begin, here.fixed);
            ASSERT_LE(here.fixed, end);
            ASSERT_LT(here.begin, end) << "level " << level << " is empty";
            std::set<std::int32_t> seen;
            for (std::uint32_t k = here.begin; k < end; ++k) {
                const SequenceCall& call = sequence[levels.call(k)];
                EXPECT_EQ(call.other < 0, k >= here.fixed) << "pairs first, then fixed bodies";
                EXPECT_TRUE(seen.insert(call.circle).second) << "level " << level;
                byCircle[static_cast<std::size_t>(call.circle)].push_back(levels.call(k));
                if (call.other >= 0) {
                    EXPECT_TRUE(seen.insert(call.other).second) << "level " << level;
                    byCircle[static_cast<std::size_t>(call.other)].push_back(levels.call(k));
                }
            }
        }
        // Every circle meets its calls as the passes in order make them.
        std::vector<std::vector<std::uint32_t>> expected(cluster.circles.size());
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t k = 0; k < sequence.size(); ++k) {
                expected[static_cast<std::size_t>(sequence[k].circle)].push_back(k);
                if (sequence[k].other >= 0)
                    expected[static_cast<std::size_t>(sequence[k].other)].push_back(k);
            }
        }
        EXPECT_EQ(byCircle, expected) << passes << " passes";
    }
}

TEST(CallLevels, MakeTheCallsToTheBitsTheyGiveInOrder) {
    // Levels wider than the 64 tests made at once.
    Cluster levelled(10, 20, 1.0e6f);
    Cluster ordered(10, 20, 1.0e6f);
    const std::vector<Body> start = levelled.bodies;
    CallLevels levels;
    levels.make(levelled.sequence, levelled.circles.size(), 10);
    EXPECT_TRUE(levels.run(levelled.sequence, levelled.circles));
    ordered.inOrder(10);
    EXPECT_FALSE(sameBodies(ordered.bodies, start)) << "the cluster found no contact";
    std::uint32_t widest = 0;
    for (std::size_t level = 0; level + 1 < levels.levels().size(); ++level)
        widest = std::max(widest, levels.levels()[level].fixed - levels.levels()[level].begin);
    EXPECT_GT(widest, 64u);
    EXPECT_TRUE(sameBodies(levelled.bodies, ordered.bodies));
    // Again, from where the first run left them.
    EXPECT_TRUE(levels.run(levelled.sequence, levelled.circles));
    ordered.inOrder(10);
    EXPECT_TRUE(sameBodies(levelled.bodies, ordered.bodies));
}

TEST(CallLevels, PutEveryCircleBackWhenACallTakesOneToItsLimit) {
    // One circle with a limit of 0: the first call that finds a contact on it leaves it at its
    // limit, after calls on the others have moved them. Pair calls alone (the floor far
    // below), then floor calls alone (no pair test passing).
    enum Calls { Pairs, Floor };
    struct Case {
        Calls calls;
        std::size_t limited;
    };
    // Circle 79 is the last: it meets pairs only as the later circle.
    const Case cases[] = {{Pairs, 0}, {Pairs, 57}, {Pairs, 79}, {Floor, 0}, {Floor, 19}};
    for (const Case& c : cases) {
        Cluster cluster(4, 20, 1.0e6f);
        for (SequenceCall& call : cluster.sequence) {
            if (c.calls == Floor && call.other >= 0) call.limit = -1.0f;
            if (static_cast<std::size_t>(call.circle) == c.limited) call.driftSquaredA = 0.0f;
            if (static_cast<std::size_t>(call.other) == c.limited) call.driftSquaredB = 0.0f;
        }
        if (c.calls == Pairs) cluster.bodies.back().startY = 1000.0f;
        const std::vector<Body> start = cluster.bodies;
        CallLevels levels;
        levels.make(cluster.sequence, cluster.circles.size(), 10);
        EXPECT_FALSE(levels.run(cluster.sequence, cluster.circles)) << "circle " << c.limited;
        EXPECT_TRUE(sameBodies(cluster.bodies, start)) << "circle " << c.limited;
        // Without the limited circle's limit the same calls change them.
        for (SequenceCall& call : cluster.sequence) {
            call.driftSquaredA = 1.0e6f;
            if (call.other >= 0) call.driftSquaredB = 1.0e6f;
        }
        EXPECT_TRUE(levels.run(cluster.sequence, cluster.circles));
        EXPECT_FALSE(sameBodies(cluster.bodies, start)) << "circle " << c.limited;
    }
}

// Levels made from one sequence serve another only if it makes the same calls in the same
// order; its anchors and drift limits may differ.
TEST(CallLevels, ServeASequenceOnlyWithTheSameCallsInOrder) {
    const Cluster cluster(2, 3, 1.0f);
    const std::vector<SequenceCall>& made = cluster.sequence;
    ASSERT_GT(made.size(), 3u);
    const auto changed = [&](auto change) {
        std::vector<SequenceCall> other = made;
        change(other);
        return sameCalls(made, other);
    };
    EXPECT_TRUE(changed([](auto&) {}));
    EXPECT_TRUE(changed([](auto& s) {
        for (SequenceCall& call : s) {
            call.anchorA.x += 1.0f;
            call.driftSquaredB = 9.0f;
        }
    }));
    EXPECT_FALSE(changed([](auto& s) { s.pop_back(); }));
    EXPECT_FALSE(changed([](auto& s) { s.push_back(s.back()); }));
    EXPECT_FALSE(changed([](auto& s) { std::swap(s[1], s[2]); }));
    EXPECT_FALSE(changed([](auto& s) { ++s.back().other; }));
    EXPECT_FALSE(changed([](auto& s) { ++s.back().circle; }));
    EXPECT_FALSE(changed([](auto& s) { s.front().other = -2; }));
    EXPECT_FALSE(changed([](auto& s) { s.clear(); }));
}

}  // namespace
}  // namespace talvero::fast
