// The choice whether a step takes the threads: a trial of each way at the start of a cycle,
// left out on one thread when the threads' own work shows them paying.
#include <gtest/gtest.h>

#include <vector>

#include "physics/fast/thread_choice.h"

namespace talvero::fast {
namespace {

// Which of the first `steps` steps take the threads, each reporting `work` seconds of work
// done on them (far more than a step of nothing takes, or none measured).
std::vector<bool> threadedSteps(double work, int steps) {
    ThreadChoice choice;
    std::vector<bool> threaded;
    for (int k = 0; k < steps; ++k) {
        threaded.push_back(choice.threaded());
        choice.begin();
        choice.end(choice.threaded() ? work : 0.0);
    }
    return threaded;
}

TEST(ThreadChoice, TriesOneThreadUnlessTheThreadsClearlyPay) {
    // Steps 0 to 7 are the trial on threads, 8 to 15 that on one; a cycle is 256 steps.
    const std::vector<bool> measured = threadedSteps(10.0, 260);
    const std::vector<bool> unmeasured = threadedSteps(0.0, 260);
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(measured[k]) << k;
        EXPECT_TRUE(unmeasured[k]) << k;
    }
    for (int k = 8; k < 16; ++k) {
        EXPECT_TRUE(measured[k]) << "clear win, step " << k;
        EXPECT_FALSE(unmeasured[k]) << "no work measured, step " << k;
    }
    // Both try again in the next cycle.
    for (int k = 256; k < 260; ++k) {
        EXPECT_TRUE(measured[k]) << k;
        EXPECT_TRUE(unmeasured[k]) << k;
    }
}

}  // namespace
}  // namespace talvero::fast
