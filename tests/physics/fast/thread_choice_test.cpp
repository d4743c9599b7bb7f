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

// The verdict of a trial whose steps took these seconds on the threads and on one thread, each
// list over and over from the way's first step; with `untypical`, each of their steps on the
// threads was no measure of them (left to one thread).
ThreadChoice choiceAfter(const std::vector<double>& threads, const std::vector<double>& one,
                         bool untypical = false) {
    ThreadChoice choice;
    for (std::size_t k = 0; k < 16; ++k) {
        const bool threaded = choice.threaded();
        const std::vector<double>& took = threaded ? threads : one;
        choice.record(took[k % 8 % took.size()], 0.0, threaded && untypical);
    }
    return choice;
}

ThreadChoice choiceOfOneThread() {
    return choiceAfter({0.005}, {0.0});
}

TEST(ThreadChoice, TakesTheWayWhoseTrialTookLess) {
    struct Case {
        const char* what;
        std::vector<double> threads, one;
        bool threaded;
    };
    const Case cases[] = {
        {"one thread faster", {0.005}, {0.001}, false},
        {"threads faster", {0.001}, {0.005}, true},
        // Free fall on one thread: a cheap step now and then among dear ones, which is no
        // measure of the steps to come.
        {"one thread's steps uneven", {0.002}, {0.0002, 0.007, 0.004, 0.007}, true},
        // A machine busy elsewhere stalls a step for long.
        {"a stall on the threads", {0.001, 0.001, 0.001, 0.001, 0.001, 0.5, 0.001}, {0.002}, true},
        {"a stall on one thread", {0.002}, {0.001, 0.001, 0.001, 0.5, 0.001}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choiceAfter(c.threads, c.one).threaded(), c.threaded) << c.what;
}

TEST(ThreadChoice, TriesAgainOnceTheWayTakenGrowsFarSlowerOrFaster) {
    // A verdict for one thread, whose steps took 1 ms in the trial, then steps of this long,
    // up to 40 (its cycle ends 48 steps after the trial).
    const auto stepsUntilTried = [](double took) {
        ThreadChoice choice = choiceAfter({0.005}, {0.001});
        int k = 0;
        for (; k < 40 && !choice.threaded(); ++k)
            choice.record(took);
        return k;
    };
    EXPECT_EQ(stepsUntilTried(0.0015), 40) << "a little slower: the verdict stands";
    EXPECT_EQ(stepsUntilTried(0.003), 16) << "far slower: tried again after a block of steps";
    EXPECT_EQ(stepsUntilTried(0.0006), 40) << "a little faster: the verdict stands";
    // A landing's steps over: what was dear on one thread and cheap on many is no longer.
    EXPECT_EQ(stepsUntilTried(0.0004), 16) << "far faster: tried again after a block of steps";
}

TEST(ThreadChoice, AVerdictAgesWithStepsOfEitherKind) {
    // Whether a trial has begun: then the next eight steps are on the threads, and the one
    // after on one thread.
    const auto inTrial = [](ThreadChoice choice) {
        for (int k = 0; k < 8; ++k)
            choice.record(0.001);
        return !choice.threaded();
    };
    // Steps of the other kind: the cycle runs out and the trial starts again, after 256 steps
    // in all for the threads, 64 for one thread, and 24 for one thread where the threads gave
    // up in their trial (a pile's impact, soon over).
    struct Case {
        ThreadChoice choice;
        int cycle;
    };
    for (const Case& c : {Case{choiceAfter({0.001}, {0.005}), 256}, Case{choiceOfOneThread(), 64},
                          Case{choiceAfter({0.005}, {0.001}, true), 24}}) {
        ThreadChoice choice = c.choice;
        for (int k = 16; k < c.cycle - 1; ++k)
            choice.skip();
        EXPECT_FALSE(inTrial(choice)) << c.cycle;
        choice.skip();
        EXPECT_TRUE(inTrial(choice)) << c.cycle;
    }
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
