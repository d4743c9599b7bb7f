// The strip walk's lists kept from run to run: after every run on a wide pile settling, in which
// a few circles at a time move beyond their slack (listed again alone), more of them (listed
// again with those around them) and at times many (everything listed afresh), and on a block
// falling free, whose lists are carried along with it, every circle's lists are whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/scene.h"
#include "physics/fast/candidates.h"
#include "physics/fast/strip_walk.h"
#include "physics/fast/worker_pool.h"
#include "physics/fast_step.h"
#include "physics/step.h"
#include "testing/world.h"
#include "tests/physics/fast/cluster.h"

namespace talvero::fast {
namespace {

// The wide pile of 2000 balls after so many steps, in the world of the test.
void wideAfter(int steps) {
    buildWideScene(2000);
    for (int k = 0; k < steps; ++k)
        stepWorldFast();
}

// The strip walk on 4 threads over the world's bodies as they are.
struct Strips {
    Candidates core;
    WorkerPool pool;
    StripWalk walk;
    Strips() {
        core.collect();
        core.anchorAll();
        pool.resize(4);
    }
    // One run after the integration, as a step makes it.
    bool run(StripWalk::Place& left) {
        integrateBodies();
        return walk.run(core, contactPasses, pool, left);
    }
};

TEST(StripWalk, ListsKeptFromRunToRunStayWhole) {
    ScopedWorld world;
    wideAfter(330);
    Strips strips;
    int whole = 0;
    for (int run = 0; run < 40; ++run) {
        // Passes the threads leave to one thread are not made: the pile goes on all the same.
        StripWalk::Place left{};
        ASSERT_TRUE(strips.run(left)) << "run " << run;
        if (left.pass == contactPasses) {
            ++whole;
            ASSERT_TRUE(strips.walk.listsWhole(strips.core)) << "run " << run;
        }
    }
    // Each way of listing again was taken, unless threads waited so long for each other (on a
    // machine whose cores are busy) that runs were left to one thread and the pile went
    // another way.
    if (whole == 40) {
        const StripWalk::Listings listings = strips.walk.listings();
        EXPECT_GT(listings.alone, 0u);
        EXPECT_GT(listings.around, 0u);
        EXPECT_GT(listings.afresh, 1u);
    }
}

TEST(StripWalk, ListsCarriedWithAFallingBlockStayWhole) {
    // The block falling free until just before it lands: the circles move together, the lists
    // are carried along with them, and the fixed lists made again as the floor comes near.
    ScopedWorld world;
    wideAfter(60);
    Strips strips;
    constexpr int runs = 72;
    int whole = 0;
    for (int run = 0; run < runs; ++run) {
        StripWalk::Place left{};
        ASSERT_TRUE(strips.run(left)) << "run " << run;
        if (left.pass == contactPasses) {
            ++whole;
            ASSERT_TRUE(strips.walk.listsWhole(strips.core)) << "run " << run;
        }
    }
    // Listed afresh only as often as the lists are made afresh anyway, not at every run (unless
    // threads waited so long that runs were left to one thread).
    if (whole == runs) {
        EXPECT_LT(8 * strips.walk.listings().afresh, std::uint64_t{runs});
    }
}

TEST(StripWalk, PutsOffTheTurnsNearAThreadBehind) {
    // A thread held back until the others wait for it: the threads beside it put off their
    // turns that wait for its, and every later turn that may touch a circle of one put off,
    // and make them once it has caught up: the bodies are those of the runs with none held.
    ScopedWorld world;
    wideAfter(200);
    const std::vector<Body> start = captureMoving();
    struct Run {
        std::vector<Body> bodies;
        StripWalk::Place left;
        std::size_t putOff;
    };
    const auto runs = [&](int late) {
        restoreMoving(start);
        Strips strips;
        strips.walk.holdBack(late);
        std::vector<Run> made;
        for (int run = 0; run < 4; ++run) {
            StripWalk::Place left{};
            EXPECT_TRUE(strips.run(left));
            made.push_back({captureMoving(), left, strips.walk.turnsPutOff()});
        }
        return made;
    };
    const std::vector<Run> timely = runs(-1);
    for (const int late : {0, 3}) {
        const std::vector<Run> delayed = runs(late);
        std::size_t putOff = 0;
        for (const Run& run : delayed)
            putOff += run.putOff;
        for (std::size_t run = 0; run < timely.size(); ++run) {
            // Runs left to one thread at another turn (a machine too busy to run the threads
            // at once) go another way from there.
            if (delayed[run].left.pass != timely[run].left.pass ||
                delayed[run].left.circle != timely[run].left.circle) {
                break;
            }
            EXPECT_TRUE(sameBodies(delayed[run].bodies, timely[run].bodies))
                << "thread " << late << " late, run " << run;
        }
        EXPECT_GT(putOff, 0u) << "thread " << late << " late";
    }
}

}  // namespace
}  // namespace talvero::fast
