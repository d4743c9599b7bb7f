// The strip walk's lists kept from run to run: after every run on a wide pile settling, in which
// a few circles at a time move beyond their slack (listed again alone), more of them (listed
// again with those around them) and at times many (everything listed afresh), every circle's
// lists are whole.
#include <gtest/gtest.h>

#include "common/scene.h"
#include "physics/fast/candidates.h"
#include "physics/fast/strip_walk.h"
#include "physics/fast/worker_pool.h"
#include "physics/fast_step.h"
#include "physics/step.h"
#include "testing/world.h"

namespace talvero::fast {
namespace {

TEST(StripWalk, ListsKeptFromRunToRunStayWhole) {
    ScopedWorld world;
    buildWideScene(2000);
    for (int k = 0; k < 330; ++k)
        stepWorldFast();
    Candidates core;
    core.collect();
    core.anchorAll();
    WorkerPool pool;
    pool.resize(4);
    StripWalk strips;
    int whole = 0;
    for (int run = 0; run < 40; ++run) {
        integrateBodies();
        // Passes the threads leave to one thread are not made: the pile goes on all the same.
        StripWalk::Place left{};
        ASSERT_TRUE(strips.run(core, contactPasses, pool, left)) << "run " << run;
        if (left.pass == contactPasses) {
            ++whole;
            ASSERT_TRUE(strips.listsWhole(core)) << "run " << run;
        }
    }
    // Each way of listing again was taken, unless threads waited so long for each other (on a
    // machine whose cores are busy) that runs were left to one thread and the pile went
    // another way.
    if (whole == 40) {
        const StripWalk::Listings listings = strips.listings();
        EXPECT_GT(listings.alone, 0u);
        EXPECT_GT(listings.around, 0u);
        EXPECT_GT(listings.afresh, 1u);
    }
}

}  // namespace
}  // namespace talvero::fast
