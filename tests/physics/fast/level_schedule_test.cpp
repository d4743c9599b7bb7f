// The levels' calls shared out among threads: the bits of the levels made on one thread, for
// thread counts that cut the circles evenly and unevenly, and every circle put back when a
// call takes one to its drift limit.
#include <gtest/gtest.h>

#include <vector>

#include "physics/fast/call_levels.h"
#include "physics/fast/level_schedule.h"
#include "physics/fast/worker_pool.h"
#include "tests/physics/fast/cluster.h"

namespace talvero::fast {
namespace {

constexpr int threadCounts[] = {1, 2, 3, 4, 7, 8};

// Twin clusters, wide enough that every strip has circles of its own and circles shared with
// the next, with the levels of ten passes of each: one run by the schedule on `threads`
// threads, the other by the levels' own run on one.
struct Twins {
    Cluster shared{12, 60, 1.0e6f};
    Cluster alone{12, 60, 1.0e6f};
    WorkerPool pool;
    CallLevels levels, levelsAlone;
    LevelSchedule schedule;
    explicit Twins(int threads) {
        pool.resize(threads);
        levels.make(shared.sequence, shared.circles.size(), 10);
        levelsAlone.make(alone.sequence, alone.circles.size(), 10);
    }
};

TEST(LevelSchedule, MakesTheCallsToTheBitsOfOneThread) {
    for (const int threads : threadCounts) {
        Twins twins(threads);
        auto& [shared, alone, pool, levels, levelsAlone, schedule] = twins;
        const std::vector<Body> start = shared.bodies;
        // Each run from where the last left them, the later ones on the shares made for the
        // first, and after the eighth on strips cut again by the threads' times, if need be.
        for (int run = 0; run < 10; ++run) {
            const std::vector<Body> before = shared.bodies;
            if (!schedule.run(levels, shared.sequence, shared.circles, pool)) {
                // Only a run given up, a thread having waited long for another that was not
                // running (a machine busy with other work), with every circle put back; the
                // step then makes it on one thread.
                ASSERT_TRUE(schedule.gaveUp()) << threads << " threads, run " << run;
                ASSERT_TRUE(sameBodies(shared.bodies, before))
                    << threads << " threads, run " << run;
                ASSERT_TRUE(levels.run(shared.sequence, shared.circles));
            }
            ASSERT_TRUE(levelsAlone.run(alone.sequence, alone.circles));
            EXPECT_TRUE(sameBodies(shared.bodies, alone.bodies))
                << threads << " threads, run " << run;
        }
        EXPECT_FALSE(sameBodies(shared.bodies, start)) << "the cluster found no contact";
        if (threads > 1) {
            EXPECT_GT(schedule.sharedCalls(), 0u) << threads << " threads";
        }
        EXPECT_LT(schedule.sharedCalls(), schedule.allCalls()) << threads << " threads";
    }
}

TEST(LevelSchedule, PutsOffTheCallsOnCirclesOfAThreadBehind) {
    // A thread held back until the others wait for it: the threads beside it put off their
    // calls on the circles they share with it, and every later call of theirs on a circle of
    // one put off, and make them once it has caught up.
    for (const int threads : {2, 3, 4}) {
        for (const int late : {0, threads - 1}) {
            Twins twins(threads);
            auto& [shared, alone, pool, levels, levelsAlone, schedule] = twins;
            schedule.holdBack(late);
            for (int run = 0; run < 4; ++run) {
                if (!schedule.run(levels, shared.sequence, shared.circles, pool)) {
                    // Given up, as on a machine too busy to run the threads at once: made on
                    // one thread.
                    ASSERT_TRUE(schedule.gaveUp());
                    ASSERT_TRUE(levels.run(shared.sequence, shared.circles));
                }
                EXPECT_GT(schedule.callsPutOff(), 0u)
                    << threads << " threads, thread " << late << " late, run " << run;
                ASSERT_TRUE(levelsAlone.run(alone.sequence, alone.circles));
                EXPECT_TRUE(sameBodies(shared.bodies, alone.bodies))
                    << threads << " threads, thread " << late << " late, run " << run;
            }
        }
    }
}

TEST(LevelSchedule, PutsEveryCircleBackWhenACallTakesOneToItsLimit) {
    // A circle with a limit of 0, first in the list, in the middle of a strip, and last.
    for (const std::size_t limited : {std::size_t{0}, std::size_t{151}, std::size_t{299}}) {
        for (const int threads : {2, 4, 7}) {
            Cluster cluster(5, 60, 1.0e6f);
            for (SequenceCall& call : cluster.sequence) {
                if (static_cast<std::size_t>(call.circle) == limited) call.driftSquaredA = 0.0f;
                if (static_cast<std::size_t>(call.other) == limited) call.driftSquaredB = 0.0f;
            }
            const std::vector<Body> start = cluster.bodies;
            WorkerPool pool;
            pool.resize(threads);
            CallLevels levels;
            LevelSchedule schedule;
            levels.make(cluster.sequence, cluster.circles.size(), 10);
            for (int run = 0; run < 2; ++run) {
                EXPECT_FALSE(schedule.run(levels, cluster.sequence, cluster.circles, pool))
                    << "circle " << limited << ", " << threads << " threads, run " << run;
                EXPECT_TRUE(sameBodies(cluster.bodies, start))
                    << "circle " << limited << ", " << threads << " threads, run " << run;
            }
        }
    }
}

}  // namespace
}  // namespace talvero::fast
