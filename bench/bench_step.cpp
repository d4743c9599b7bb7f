// Time per step: the fast step against the all-pairs walk and against the floor, on the
// initial scene and on the same scene grown to more balls.
//
//   falling  steps 1 to 600, from the start, over and over
//   settled  300 steps from step 3000, over and over (100 steps on the grown scenes)
//   floor    the same settled steps with only the calls that change something, replayed from a
//            record: the work of the contacts that really happen, with no search at all
//   floor-lean
//            the floor with the contacts the fast step makes (its overlap test and its pair
//            contact on the measured overlap, fast/pair_contact.h, and its wall contact,
//            fast/wall_contact.h): the same results for less work, so the lower floor
//   floor with near tests, floor-lean with near tests
//            each floor plus, in their places, the pairs that do not touch but are close enough
//            (within the smallest drift limits) that any exact walk has to test them at the
//            moment of their call, every pair behind the fast step's overlap test, and likewise
//            the walls whose line passes within the smallest drift limit of a circle, behind
//            the fast step's wall test: what a walk making its calls in the walk's order pays
//            at least, each test waiting for the contacts just before it (the fast step makes
//            a settled step's calls in levels of calls that share no circle instead,
//            fast/call_levels.h)
//
// The widened scene (the initial block repeated along a longer container, not heightened: a
// pile as deep as the initial scene's, which stays in the container) of 16000 balls, falling and
// settled, on 1, 2, 4, 8 and 16 threads; and creeping, steps 1800 to 2200, where the foot of the
// pile still creeps and circles reach their drift limits in most steps (the settled steps
// begin with every circle anchored afresh, so few reach their limits in their first 100); and the
// initial scene on 1 and 4 threads, where 4 must never be slower (the step may stay on one thread
// by itself). The benchmarks named "threads:" need as many cores as threads; the others run on one.
//
// Every benchmark runs whole phases (a fixed number of iterations), so that each covers the
// same steps. Afterwards the ratios the targets name are printed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/median_runs.h"
#include "bench/phase_loop.h"
#include "physics/circle_contact.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/phase_times.h"
#include "physics/fast/wall_contact.h"
#include "physics/fast_step.h"
#include "physics/step.h"
#include "physics/wall.h"
#include "testing/world.h"

namespace talvero {
namespace {

constexpr int initialBalls = 231;
constexpr int fallingSteps = 600;
constexpr int settledFrom = 3000;
constexpr int settledSteps = 300;
constexpr int grownSettledSteps = 100;
constexpr int creepingFrom = 1800;
constexpr int creepingSteps = 400;
constexpr int wideBalls = 16000;
constexpr int wideThreads[] = {1, 2, 4, 8, 16};

using StepFunction = std::int32_t (*)();

using BuildScene = void (*)(int balls);

// The scene after `steps` steps; the fast step gets there, being the same step bit for bit.
// Each is stepped to once and kept, for the benchmarks of the same phase on other threads.
std::vector<Body> sceneAfter(int balls, int steps, BuildScene build = buildGrownScene) {
    static std::map<std::tuple<BuildScene, int, int>, std::vector<Body>> made;
    build(balls);
    const auto key = std::make_tuple(build, balls, steps);
    const auto found = made.find(key);
    if (found != made.end()) {
        restoreMoving(found->second);
        return found->second;
    }
    setStepThreads(1);
    for (int k = 0; k < steps; ++k)
        stepWorldFast();
    return made[key] = captureMoving();
}

void perBallCounter(benchmark::State& state, int balls) {
    state.counters["per_ball"] = benchmark::Counter(
        balls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `step` over the phase of `length` steps that starts at step `from`, again and again,
// on `threads` threads.
void runPhase(benchmark::State& state, int balls, int from, int length, StepFunction step,
              BuildScene build = buildGrownScene, int threads = 1) {
    ScopedWorld world;
    const std::vector<Body> start = sceneAfter(balls, from, build);
#ifdef TALVERO_PHASE_TIMES
    // The phases of every step on the threads, whether or not they pay.
    setStepThreads(threads, 0);
    fast::phaseTimes() = {};
#else
    setStepThreads(threads);
#endif
    timePhase(state, start, static_cast<std::size_t>(length), [&](std::size_t) { step(); });
    setStepThreads(1);
    perBallCounter(state, balls);
#ifdef TALVERO_PHASE_TIMES
    // Microseconds a step in each phase, where the build times them.
    for (std::size_t k = 0; k < static_cast<std::size_t>(fast::Phase::Count); ++k) {
        state.counters[fast::phaseNames[k]] =
            fast::phaseTimes().seconds[k] * 1e6 / static_cast<double>(state.iterations());
        state.counters[std::string("n_") + fast::phaseNames[k]] =
            static_cast<double>(fast::phaseTimes().counts[k]) /
            static_cast<double>(state.iterations());
    }
#endif
}

// One call of the contact walk that changed something. A TestedPair is a pair call made only
// when the overlap test that the fast step makes before its calls passes; `limit` is the
// overlapLimit of a pair's radius sum, for that test. A TestedWall is a wall call made only
// when the fast step's wall test finds the wall's line crossing the circle.
struct Contact {
    enum Kind : std::uint8_t { Pair, TestedPair, Wall, TestedWall, FixedCircle } kind;
    Body* a;
    Body* b;
    float limit;
};

// How the floors replay a call: by the contact code itself (collideCirclePair,
// collideCircleSegment), or as the fast step makes it.
enum class Contacts { Full, Lean };

struct RecordedStep {
    std::vector<Contact> contacts;
};

// The all-pairs walk, keeping every call that changed a body; with withNearTests every pair
// call that changed a body or was on a pair closer than their radii and the smallest drift
// limits is kept as a tested pair. Calls that change nothing can be left out, or kept,
// without changing anything, so replaying the record reproduces the step exactly.
RecordedStep recordStep(bool withNearTests) {
    RecordedStep record;
    integrateBodies();
    const auto changed = [](const Body& before, const Body& after) {
        return std::memcmp(&before, &after, sizeof(Body)) != 0;
    };
    for (int pass = 0; pass < contactPasses; ++pass) {
        for (BodyNode* an = movingBodies.first; an; an = an->next) {
            Body& a = an->body;
            if (a.kind != Circle) continue;
            for (BodyNode* bn = fixedBodies.first; bn; bn = bn->next) {
                Body& b = bn->body;
                const Body before = a;
                if (b.kind == Segment) {
                    CircleShape reach = circleShape(a);
                    reach.radius = reach.radius + defaultSmallestDrift;
                    const bool tested = withNearTests &&
                                        segmentCircleQuadratic(segmentShape(b), reach).disc >= 0.0f;
                    collideCircleSegment(a, b);
                    if (tested || changed(before, a)) {
                        const auto kind = withNearTests ? Contact::TestedWall : Contact::Wall;
                        record.contacts.push_back({kind, &a, &b, 0.0f});
                    }
                } else if (b.kind == Circle) {
                    collideCircleFixedCircle(a, b);
                    if (changed(before, a)) {
                        record.contacts.push_back({Contact::FixedCircle, &a, &b, 0.0f});
                    }
                }
            }
            for (BodyNode* cn = an->next; cn; cn = cn->next) {
                Body& c = cn->body;
                if (c.kind != Circle) continue;
                const Body beforeA = a;
                const Body beforeC = c;
                const float dx = a.x - c.x;
                const float dy = a.y - c.y;
                const float near = a.radius + c.radius + 2.0f * defaultSmallestDrift;
                const bool tested = withNearTests && dx * dx + dy * dy < near * near;
                collideCirclePair(a, c);
                if (tested || changed(beforeA, a) || changed(beforeC, c)) {
                    const auto kind = withNearTests ? Contact::TestedPair : Contact::Pair;
                    record.contacts.push_back(
                        {kind, &a, &c, fast::overlapLimit(a.radius + c.radius)});
                }
            }
        }
    }
    return record;
}

// The fast step's test before a pair call, without a square root.
bool overlapsWithin(const Body& a, const Body& b, float limit) {
    const float ex = a.x - b.x;
    const float ey = a.y - b.y;
    return ex * ex + ey * ey <= limit;
}

void replayStep(const RecordedStep& record, Contacts contacts) {
    integrateBodies();
    for (const Contact& contact : record.contacts) {
        switch (contact.kind) {
            case Contact::Pair:
                if (contacts == Contacts::Lean) {
                    fast::collidePairWithin(*contact.a, *contact.b, contact.limit);
                } else {
                    collideCirclePair(*contact.a, *contact.b);
                }
                break;
            case Contact::TestedPair:
                if (contacts == Contacts::Lean) {
                    fast::collidePairWithin(*contact.a, *contact.b, contact.limit);
                } else if (overlapsWithin(*contact.a, *contact.b, contact.limit)) {
                    collideCirclePair(*contact.a, *contact.b);
                }
                break;
            case Contact::Wall:
                if (contacts == Contacts::Lean) {
                    fast::collideWall(*contact.a, *contact.b);
                } else {
                    collideCircleSegment(*contact.a, *contact.b);
                }
                break;
            case Contact::TestedWall:
                if (fast::wallLineMisses(*contact.b, *contact.a)) break;
                if (contacts == Contacts::Lean) {
                    fast::collideWall(*contact.a, *contact.b);
                } else {
                    collideCircleSegment(*contact.a, *contact.b);
                }
                break;
            case Contact::FixedCircle:
                collideCircleFixedCircle(*contact.a, *contact.b);
                break;
        }
    }
}

void floorSettled(benchmark::State& state, bool withNearTests, Contacts contacts) {
    ScopedWorld world;
    const std::vector<Body> start = sceneAfter(initialBalls, settledFrom);
    std::vector<RecordedStep> record;
    std::size_t pairs = 0, walls = 0;
    for (int k = 0; k < settledSteps; ++k) {
        record.push_back(recordStep(withNearTests));
        for (const Contact& c : record.back().contacts)
            (c.kind == Contact::Pair || c.kind == Contact::TestedPair ? pairs : walls)++;
    }
    // The replay must land where the step lands.
    const std::vector<Body> end = captureMoving();
    restoreMoving(start);
    for (const RecordedStep& step : record)
        replayStep(step, contacts);
    const std::vector<Body> replayed = captureMoving();
    if (std::memcmp(end.data(), replayed.data(), end.size() * sizeof(Body)) != 0) {
        state.SkipWithError("the replay does not reproduce the recorded steps");
        return;
    }
    restoreMoving(start);

    timePhase(state, start, record.size(), [&](std::size_t k) { replayStep(record[k], contacts); });
    perBallCounter(state, initialBalls);
    state.counters["pair_calls"] = static_cast<double>(pairs) / settledSteps;
    state.counters["wall_calls"] = static_cast<double>(walls) / settledSteps;
}

void registerAll() {
    const auto phase = [](const std::string& name, int balls, int from, int length,
                          StepFunction step) {
        benchmark::RegisterBenchmark(
            name.c_str(),
            [=](benchmark::State& state) { runPhase(state, balls, from, length, step); })
            ->Iterations(length)
            ->Unit(benchmark::kMicrosecond);
    };
    phase("step/231/falling/reference", initialBalls, 0, fallingSteps, stepWorldReference);
    phase("step/231/falling/fast", initialBalls, 0, fallingSteps, stepWorldFast);
    phase("step/231/settled/reference", initialBalls, settledFrom, settledSteps,
          stepWorldReference);
    phase("step/231/settled/fast", initialBalls, settledFrom, settledSteps, stepWorldFast);
    for (const Contacts contacts : {Contacts::Full, Contacts::Lean}) {
        for (const bool near : {false, true}) {
            const std::string name = std::string("step/231/settled/floor") +
                                     (contacts == Contacts::Lean ? "-lean" : "") +
                                     (near ? "-with-near-tests" : "");
            benchmark::RegisterBenchmark(
                name.c_str(),
                [near, contacts](benchmark::State& state) { floorSettled(state, near, contacts); })
                ->Iterations(settledSteps)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const int balls : {1000, 4000, 16000}) {
        const std::string n = std::to_string(balls);
        phase("step/" + n + "/falling/fast", balls, 0, fallingSteps, stepWorldFast);
        phase("step/" + n + "/settled/fast", balls, settledFrom, grownSettledSteps, stepWorldFast);
    }
    const auto threaded = [](const std::string& name, int balls, int from, int length,
                             BuildScene build, int threads) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=](benchmark::State& state) {
                                         runPhase(state, balls, from, length, stepWorldFast, build,
                                                  threads);
                                     })
            ->Iterations(length)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    for (const int threads : {1, 4}) {
        const std::string t = std::to_string(threads);
        threaded("step/231/falling/threads:" + t, initialBalls, 0, fallingSteps, buildGrownScene,
                 threads);
        threaded("step/231/settled/threads:" + t, initialBalls, settledFrom, settledSteps,
                 buildGrownScene, threads);
    }
    for (const int threads : wideThreads) {
        const std::string t = std::to_string(threads);
        threaded("step/wide-16000/falling/threads:" + t, wideBalls, 0, fallingSteps, buildWideScene,
                 threads);
        threaded("step/wide-16000/settled/threads:" + t, wideBalls, settledFrom, grownSettledSteps,
                 buildWideScene, threads);
        threaded("step/wide-16000/creeping/threads:" + t, wideBalls, creepingFrom, creepingSteps,
                 buildWideScene, threads);
    }
}

// Keeps each run's time per step and time per ball, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the ratios come from the medians.
            if (!countsForRatios(run)) continue;
            const std::string name = ratioName(run);
            perStep_[name] = run.GetAdjustedRealTime();
            const auto ball = run.counters.find("per_ball");
            if (ball != run.counters.end()) perBall_[name] = ball->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nRatios (targets in brackets):\n");
        ratio("falling, reference / fast [>= 10]", perStep_, "step/231/falling/reference",
              "step/231/falling/fast");
        ratio("settled, reference / fast [>= 8]", perStep_, "step/231/settled/reference",
              "step/231/settled/fast");
        ratio("settled, fast / floor [<= 1.5]", perStep_, "step/231/settled/fast",
              "step/231/settled/floor");
        ratio("settled, fast / floor-lean (the lower floor) [<= 1.5]", perStep_,
              "step/231/settled/fast", "step/231/settled/floor-lean");
        ratio("settled, floor-lean / floor", perStep_, "step/231/settled/floor-lean",
              "step/231/settled/floor");
        ratio("settled, floor with near tests / floor", perStep_,
              "step/231/settled/floor-with-near-tests", "step/231/settled/floor");
        ratio("settled, floor-lean with near tests / floor-lean", perStep_,
              "step/231/settled/floor-lean-with-near-tests", "step/231/settled/floor-lean");
        ratio("settled, reference / floor-lean with near tests", perStep_,
              "step/231/settled/reference", "step/231/settled/floor-lean-with-near-tests");
        for (const char* phase : {"falling", "settled"}) {
            const std::string p = phase;
            ratio((p + ", 231, 1 thread / 4 threads [>= 1]").c_str(), perStep_,
                  "step/231/" + p + "/threads:1", "step/231/" + p + "/threads:4");
        }
        for (const char* phase : {"falling", "settled", "creeping"}) {
            const std::string p = phase;
            for (const int threads : wideThreads) {
                if (threads == 1) continue;
                const std::string t = std::to_string(threads);
                const bool targeted = p != "creeping";
                const char* target = !targeted      ? ""
                                     : threads == 4 ? " [>= 3]"
                                     : threads == 8 ? " [>= 5]"
                                                    : "";
                ratio((p + ", wide 16000, 1 thread / " + t + " threads" + target).c_str(), perStep_,
                      "step/wide-16000/" + p + "/threads:1",
                      "step/wide-16000/" + p + "/threads:" + t);
            }
        }
        for (const char* phase : {"falling", "settled"}) {
            for (const char* n : {"1000", "4000", "16000"}) {
                const std::string label = std::string(phase) + ", time per ball, N = " + n +
                                          " / N = 231" +
                                          (std::strcmp(n, "16000") != 0         ? ""
                                           : std::strcmp(phase, "falling") == 0 ? " [<= 1.5]"
                                                                                : " [<= 2]");
                ratio(label.c_str(), perBall_, std::string("step/") + n + "/" + phase + "/fast",
                      std::string("step/231/") + phase + "/fast");
            }
        }
    }

  private:
    static void ratio(const char* label, const std::map<std::string, double>& values,
                      const std::string& over, const std::string& under) {
        const auto a = values.find(over);
        const auto b = values.find(under);
        if (a == values.end() || b == values.end() || b->second == 0.0) return;
        std::printf("  %-56s %8.2f\n", label, a->second / b->second);
    }

    std::map<std::string, double> perStep_, perBall_;
};

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    talvero::registerAll();
    talvero::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
