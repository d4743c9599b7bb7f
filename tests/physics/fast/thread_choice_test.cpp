// The choice whether a step takes the threads: a trial of each way at the start of a cycle,
// left out on one thread when the threads' own work shows them paying.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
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

// A choice whose trial found one thread faster: each step on the threads took a few
// milliseconds, each on one thread nothing.
ThreadChoice choiceOfOneThread() {
    ThreadChoice choice;
    for (int k = 0; k < 16; ++k) {
        choice.begin();
        if (choice.threaded()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        choice.end();
    }
    return choice;
}

TEST(ThreadChoice, AVerdictAgesWithStepsOfEitherKind) {
    ThreadChoice choice = choiceOfOneThread();
    EXPECT_FALSE(choice.threaded());
    // Steps of the other kind: the cycle runs out and the trial starts again.
    for (int k = 16; k < 255; ++k)
        choice.skip();
    EXPECT_FALSE(choice.threaded());
    choice.skip();
    EXPECT_TRUE(choice.threaded());
}

TEST(ThreadChoice, ATrialWaitsForStepsOfItsOwnKind) {
    ThreadChoice choice;
    for (int k = 0; k < 4; ++k) {
        choice.begin();
        choice.end();
    }
    for (int k = 0; k < 1000; ++k)
        choice.skip();
    // The trial goes on where it was: four more steps on the threads, then eight on one.
    for (int k = 4; k < 16; ++k) {
        EXPECT_EQ(choice.threaded(), k < 8) << k;
        choice.begin();
        choice.end();
    }
}

}  // namespace
}  // namespace talvero::fast
