// The passes of a call sequence made in levels: what the levels hold, and that making the calls
// by them gives the bits the same calls give in order, or puts every circle back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "physics/fast/call_levels.h"
#include "tests/physics/fast/cluster.h"

namespace talvero::fast {
namespace {

TEST(CallLevels, HoldEveryCallOnceAPassWithEachCirclesCallsInOrder) {
    struct Case {
        int rows, columns, passes;
    };
    // The last two: more calls than the levels take in at once, so levels of fewer passes run
    // again; and more in one pass.
    const Case cases[] = {{2, 3, 1}, {2, 3, 3}, {2, 3, 10}, {20, 40, 3}, {40, 60, 2}};
    for (const auto [rows, columns, passes] : cases) {
        Cluster cluster(rows, columns, 1.0f);
        const std::vector<SequenceCall>& sequence = cluster.sequence;
        CallLevels levels;
        levels.make(sequence, cluster.circles.size(), passes);
        ASSERT_EQ(levels.passes(), passes);
        const std::size_t passCalls = sequence.size() * static_cast<std::size_t>(passes);
        EXPECT_EQ(levels.runs() > 1, passCalls > 8192) << rows << "x" << columns;
        EXPECT_EQ(passes % levels.runs(), 0) << rows << "x" << columns;
        ASSERT_EQ(levels.calls() * static_cast<std::size_t>(levels.runs()), passCalls);
        ASSERT_EQ(levels.levels().back().begin, levels.calls());

        std::vector<std::vector<std::uint32_t>> byCircle(cluster.circles.size());
        for (int run = 0; run < levels.runs(); ++run) {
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
    // Levels of all ten passes at once, wider than the 64 tests made at once; and of fewer
    // passes run again.
    for (const auto& [rows, columns] : {std::pair{10, 20}, std::pair{12, 60}}) {
        Cluster levelled(rows, columns, 1.0e6f);
        Cluster ordered(rows, columns, 1.0e6f);
        const std::vector<Body> start = levelled.bodies;
        CallLevels levels;
        levels.make(levelled.sequence, levelled.circles.size(), 10);
        EXPECT_EQ(levels.runs() > 1, rows != 10);
        EXPECT_TRUE(levels.run(levelled.sequence, levelled.circles));
        ordered.inOrder(10);
        EXPECT_FALSE(sameBodies(ordered.bodies, start)) << "the cluster found no contact";
        std::uint32_t widest = 0;
        for (std::size_t level = 0; level + 1 < levels.levels().size(); ++level)
            widest = std::max(widest, levels.levels()[level].fixed - levels.levels()[level].begin);
        if (levels.runs() == 1) {
            EXPECT_GT(widest, 64u);
        }
        EXPECT_TRUE(sameBodies(levelled.bodies, ordered.bodies)) << rows << "x" << columns;
        // Again, from where the first run left them.
        EXPECT_TRUE(levels.run(levelled.sequence, levelled.circles));
        ordered.inOrder(10);
        EXPECT_TRUE(sameBodies(levelled.bodies, ordered.bodies)) << rows << "x" << columns;
    }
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
