#include "physics/fast_step.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "physics/fast/anchored_lists.h"
#include "physics/fast/candidates.h"
#include "physics/fast/phase_times.h"
#include "physics/fast/present_cells.h"
#include "physics/fast/ranges.h"
#include "physics/fast/strip_walk.h"
#include "physics/fast/thread_choice.h"
#include "physics/fast/worker_pool.h"
#include "physics/step.h"

// How the fast step stays exact
//
// The all-pairs walk calls, in each pass and for each moving circle A in list order, the
// contact of A with every fixed body and then with every later moving circle. A call on a pair
// that does not touch changes nothing, so leaving it out changes nothing either: the fast step
// makes exactly the calls of the walk, in its order, except those it can prove to be no-ops.
//
// The proofs are the skip tests of fast/reach.h, true only when a call is sure to find nothing
// within a given slack of a position, with the float rounding of the contact code bounded.
// Two walks apply them, and each step takes one (or goes over from the first to the second at
// a turn, when the anchored lists are being made again at almost every call):
// - the anchored lists (fast/anchored_lists.h) list each circle's candidates around anchored
//   positions, and anchor a circle again whenever it drifts as far as its limit, so that at
//   every left-out call both bodies are within their limits of where they were listed;
// - the present-cell walk (fast/present_cells.h) keeps every circle in the cell of its present
//   centre and gathers each circle's later neighbours again whenever it changes cell.
// Both keep the fixed candidates of each circle anchored (fast/candidates.h), and before every
// call test the moment itself, exactly: two circles by their squared distance against the
// largest one at which they overlap (fast/overlap_limits.h), a wall by the first test of its
// own query (fast/fixed_walk.h). So a call is made only when it finds a contact, bar a few
// walls whose line crosses the circle beyond their ends.
//
// Two more skips need no geometry at all, since a call is a function of the two bodies alone
// (fast/change.h). A pass that changed nothing hands the next pass the very state it saw, so
// the remaining passes change nothing either. And in the present-cell walk a turn that changed
// nothing, of a circle near which no circle has changed since, is left out whole. Changes are
// compared bit for bit (the anchored walk counts every pair call as a change, which only ever
// ends fewer passes).
//
// The present-cell walk makes its calls on records of the circles' fields in list order
// (fast/mover.h), loaded after the integration and stored back when the passes end: the same
// operations on the same values, so the same bits, and nothing reads the bodies in between.
//
// Circles with huge or non-finite coordinates, and radii outside [1, 4096], are "loose": they
// are candidates of everything, and the tests never have to reason about them.
//
// The lists outlive a step as long as the same bodies are there with the same radii and fixed
// shapes; circles that drifted in between are anchored again before the first pass.
//
// The order of the calls matters only per body: calls on different circles can be made either
// way round. On threads, a step's passes are made by strips across x (fast/strip_walk.h), each
// turn waiting only for the turns of other threads that can reach a circle in common with it. Once
// the anchored lists last (a settled pile), a step's passes are made at once in levels of calls
// that share no circle (fast/call_levels.h), every circle meeting its calls in the walk's order; a
// call that would have to anchor a circle again puts everything back, and the passes are then made
// in order. So in a settled pile whose levels were put back lately, the circles past half their
// drift limits are anchored again before the passes, which in a creeping pile leaves the levels
// to run in almost every step. Where they are put back all the same, twice in a row, the levels
// wait a few steps, and on threads the strips make the passes meanwhile.

namespace talvero {

namespace {

// Anchorings per circle in a step above which the next step takes the present-cell walk, and
// below which it goes back to the anchored lists. The present-cell walk costs about the same
// whatever the circles do; the anchored lists cost little more than the contacts until most
// circles need anchoring again every step, as in free fall or a pile landing.
constexpr double presentCellsAbove = 0.9;
constexpr double presentCellsBelow = 0.8;
// Anchorings per circle within a step above which the rest of the step, from the next turn
// on, takes the present-cell walk: in a deep pile bursting apart every contact anchors a circle
// again, each anchoring lists hundreds of partners, and a single pass of the anchored lists
// could cost many passes of the all-pairs walk.
constexpr double presentCellsMidStep = 1.0;
// The present-cell walk also goes back when more than one circle in `presentCellsOutside` is
// off the flat part of its grid, and is then not taken again for `presentCellsPause` steps:
// circles spread thin far and wide (a stream of balls falling out of a container) cost it a
// hash look-up at every turn, and the anchored lists only one anchoring a step.
constexpr std::size_t presentCellsOutside = 4;
constexpr std::uint64_t presentCellsPause = 64;
// A step in which fewer than one circle in `restingOneIn` drifted far from its anchor is at
// rest, and a pile is settled after `settledAfter` such steps in a row (a block in free fall
// has steps with few anchorings too, between those in which all of it is anchored again). On
// threads, a settled pile takes the anchored lists (their levels on the threads), and others
// take the strips. After a step by strips, which leave the anchors behind, a circle counts as
// drifting when it moves faster than this much of the smallest drift limit a step.
constexpr std::size_t restingOneIn = 64;
constexpr std::uint32_t settledAfter = 8;
constexpr float restlessSpeed = 0.125f;

// Everything the fast step keeps between steps.
struct FastStep {
    fast::Candidates core;
    fast::AnchoredLists anchored;
    fast::PresentCells present;
    fast::StripWalk strips;
    fast::WorkerPool pool;
    // Whether threads pay, chosen apart for steps in motion (the strips), at rest by the
    // levels, and at rest by the strips, whose speeds on threads differ.
    enum Kind : std::size_t { Moving, Levels, StripsAtRest, Kinds };
    std::array<fast::ThreadChoice, Kinds> choices;
    Kind kind() const {
        return !settled() ? Moving : anchored.levelsWait() ? StripsAtRest : Levels;
    }
    std::size_t fewestCircles = defaultFewestCircles;  // for threads
    CandidateWalk chosenWalk = CandidateWalk::Automatic;
    bool presentCells = false;  // this step runs the present-cell walk
    // Whether the step's passes were made by strips, the circles of the step that move fast
    // enough to drift far from their anchors within a few steps, and whether few did.
    bool byStrips = false;
    std::size_t restlessCircles = 0;
    bool resting = false;
    std::uint32_t restingSteps = 0;  // in a row, up to settledAfter
    bool settled() const { return restingSteps >= settledAfter; }
    // The circles checked on the threads at the integration, and per thread the circles that
    // drifted and whether any circle no longer matched the lists; then the drifted in order.
    bool checked = false;
    // Whether the integration by ranges found the world as listed (for the strips).
    bool sameOnThreads = false;
    std::vector<std::vector<std::uint32_t>> driftedOn;
    std::vector<unsigned char> changedOn;
    std::vector<std::uint32_t> drifted;
    // The seconds of work the threads did in this step, where they were measured: every job
    // of a step by strips, the calls of one by levels.
    double threadsWork = 0.0;
    double stripsWork = 0.0;  // the strip walk's, when the step took it
    bool untypical = false;   // the strips left the rest of the step to one thread, or lost cores
    std::uint64_t steps = 0;  // steps taken, for the pause
    std::uint64_t presentAgainAt = 0;  // the first step that may take the present-cell walk
    FastStepCounts counts;

    // Lists that match the world and the bodies' present positions.
    void prepareLists() {
        core.anchoredThisStep = 0;
        if (!sameWorld()) {
            core.collect();
            anchored.rebuild(core);
        } else if (!presentCells) {
            // Circles that drifted since the last step count as anchorings of this one; the
            // present-cell walk checks its fixed lists as each circle's turn comes.
            core.anchoredThisStep =
                checked ? anchored.catchUp(core, drifted) : anchored.catchUp(core);
        }
        if (presentCells) {
            present.start(core, !anchored.stale);
            anchored.stale = true;  // anchors are moved on without the later lists from here
        }
    }

    // The threads for this step's passes, if they are to be taken: on worlds of fewestCircles
    // or more, and then as long as they pay (always where fewestCircles is 0, for tests).
    fast::WorkerPool* threadsForPasses() {
        if (pool.threads() < 2 || core.circles.size() < fewestCircles) return nullptr;
        return fewestCircles == 0 || choices[kind()].threaded() ? &pool : nullptr;
    }

    // The integration, on the threads of the levels' last run when this step takes the levels
    // and the last passes were levelled on them (each thread its own circles, so that they stay
    // in its cache), on the threads before the strips (each the circles of its last strip), else on
    // one: after passes in order the circles are in the cache of the thread that made them. On the
    // levels' threads, each also checks its circles against the lists and finds those that drifted.
    void integrate(fast::WorkerPool* threads, bool levels) {
        TALVERO_TIME_PHASE(fast::Phase::Integrate);
        checked = false;
        sameOnThreads = false;
        if (threads == nullptr || !core.firstMoving()) {
            integrateBodies();
            return;
        }
        const auto count = static_cast<std::size_t>(threads->threads());
        changedOn.assign(count, 0);
        // The circles still the world's moving bodies: each thread follows the list from its
        // own, which are in its cache, rather than one thread along all of it.
        auto follow = [&](int t, std::uint32_t i) {
            if (!core.followedAsListed(i)) changedOn[static_cast<std::size_t>(t)] = 1;
        };
        const auto unchanged = [&] {
            return std::find(changedOn.begin(), changedOn.end(), 1) == changedOn.end();
        };
        const Vec2 g = stepGravity();
        if (levels && anchored.levelledOnThreads()) {
            if (driftedOn.size() != count) driftedOn.resize(count);
            for (auto& list : driftedOn)
                list.clear();
            if (!anchored.forOwnCircles(core, *threads, follow) || !unchanged()) {
                integrateBodies();
                return;
            }
            auto visit = [&](int t, std::uint32_t i) {
                const auto u = static_cast<std::size_t>(t);
                integrateBody(*core.circles[i], g);
                if (!core.sameCircle(i)) {
                    changedOn[u] = 1;
                } else if (anchored.anticipates() ? core.nearLimit(i) : core.drifted(i)) {
                    driftedOn[u].push_back(i);
                }
            };
            if (anchored.forOwnCircles(core, *threads, visit)) {
                checked = true;
                return;
            }
        } else if (!levels) {
            // Before strips, each circle on the thread that made its turns in the last strips,
            // in whose cache it is: one thread would fetch them all.
            const auto byRanges = [&](auto&& visit) {
                strips.onOwnCircles(*threads, core.circles.size(), visit);
            };
            byRanges(follow);
            if (unchanged()) {
                // Each circle checked as the world's own walk through the bodies checks it.
                byRanges([&](int t, std::uint32_t i) {
                    integrateBody(*core.circles[i], g);
                    if (core.circles[i]->kind != Circle || !core.sameCircle(i))
                        changedOn[static_cast<std::size_t>(t)] = 1;
                });
                sameOnThreads = unchanged() && core.sameFixed();
                return;
            }
        }
        integrateBodies();
    }

    // Whether the lists still match the world, with the circles checked on the threads when
    // they were, and then the circles that drifted in `drifted`.
    bool sameWorld() {
        if (!checked) return core.sameWorld();
        if (std::find(changedOn.begin(), changedOn.end(), 1) != changedOn.end() ||
            !core.sameFixed()) {
            return false;
        }
        drifted.clear();
        for (const auto& list : driftedOn)
            drifted.insert(drifted.end(), list.begin(), list.end());
        std::sort(drifted.begin(), drifted.end());
        return true;
    }

    // The passes by strips on the threads (fast/strip_walk.h), on a world that has not
    // changed since the last step; false when they cannot be made so, nothing having changed.
    bool stripPasses(fast::WorkerPool& threads) {
        if (!sameOnThreads && !core.sameWorld()) return false;
        fast::StripWalk::Place left{};
        if (!strips.run(core, contactPasses, threads, left)) return false;
        ++counts.threadedSteps;
        stripsWork = strips.work();
        presentCells = false;
        // Circles now beyond their anchors count as anchorings, for the walk of the steps on
        // one thread, and those that move fast enough to drift that far within a few steps,
        // for the choice between the strips and the levels on the threads: counted on the
        // threads, each its own circles.
        struct alignas(64) Counted {
            std::size_t fast = 0, drifted = 0;
        };
        std::array<Counted, fast::WorkerPool::mostThreads> counted{};
        const float restless = core.smallestDrift * restlessSpeed;
        strips.onOwnCircles(threads, core.circles.size(), [&](int t, std::uint32_t i) {
            Counted& k = counted[static_cast<std::size_t>(t)];
            const Body& circle = *core.circles[i];
            k.fast += std::fabs(circle.vx) > restless || std::fabs(circle.vy) > restless;
            k.drifted += core.drifted(i);
        });
        core.anchoredThisStep = 0;
        restlessCircles = 0;
        for (const Counted& k : counted) {
            core.anchoredThisStep += k.drifted;
            restlessCircles += k.fast;
        }
        byStrips = true;
        if (left.pass < contactPasses) {
            untypical = true;
            finishOnOne(left);
        }
        return true;
    }

    // The passes from turn `from` on, on one thread, by the present-cell walk, which starts
    // from the bodies wherever they are.
    void finishOnOne(fast::StripWalk::Place from) {
        TALVERO_TIME_PHASE(fast::Phase::Turns);
        present.start(core, !anchored.stale);
        anchored.stale = true;
        presentCells = true;
        ++counts.presentCellSteps;
        for (int pass = from.pass; pass < contactPasses; ++pass) {
            bool passChanged = false;
            const std::size_t first = pass == from.pass ? from.circle : 0;
            for (std::size_t i = first; i < core.circles.size(); ++i)
                passChanged = present.turn(core, i) || passChanged;
            // Only a whole pass that changed nothing leaves the next one the state it saw.
            if (!passChanged && first == 0) break;
        }
        present.finish(core);
    }

    void runPasses(fast::WorkerPool* threads) {
        TALVERO_TIME_PHASE(fast::Phase::Turns);
        const std::size_t circles = core.circles.size();
        anchored.useThreads(threads);
        if (presentCells) ++counts.presentCellSteps;
        if (!presentCells) {
            const bool levelled = anchored.levelledPasses(core, contactPasses, threads);
            if (threads != nullptr && anchored.levelledOnThreads()) ++counts.threadedSteps;
            if (levelled) {
                ++counts.levelledSteps;
                if (threads != nullptr) threadsWork = anchored.levelledWork();
                return;
            }
        }
        // A walk held for tests stays held.
        const std::size_t anchorings =
            chosenWalk == CandidateWalk::Automatic
                ? static_cast<std::size_t>(presentCellsMidStep * static_cast<double>(circles))
                : std::numeric_limits<std::size_t>::max();
        for (int pass = 0; pass < contactPasses; ++pass) {
            bool passChanged = false;
            std::size_t next = 0;
            if (!presentCells) {
                passChanged = anchored.pass(core, anchorings, next);
                if (next < circles) {
                    // The anchored lists are made again at almost every call (a deep pile
                    // bursting apart): the rest of the step takes the present-cell walk, from
                    // the next turn on, with the bodies as the anchored walk left them.
                    present.start(core, !anchored.stale);
                    anchored.stale = true;
                    presentCells = true;
                    ++counts.presentCellSteps;
                }
            }
            if (presentCells) {
                for (std::size_t i = next; i < circles; ++i)
                    passChanged = present.turn(core, i) || passChanged;
            }
            // A pass that changed nothing leaves the next pass the very state it saw itself.
            if (!passChanged) break;
        }
        if (presentCells) present.finish(core);
    }

    // The next step takes the walk that suits how much the circles moved in this one.
    void chooseNextWalk() {
        const std::size_t circles = core.circles.size();
        const auto anchorings = static_cast<double>(core.anchoredThisStep);
        if (chosenWalk != CandidateWalk::Automatic) {
            presentCells = chosenWalk == CandidateWalk::PresentCells;
        } else if (presentCells) {
            const bool spread = present.heldOutside() * presentCellsOutside > circles;
            if (spread) presentAgainAt = steps + presentCellsPause;
            presentCells = !spread && anchorings >= presentCellsBelow * circles;
        } else {
            presentCells = steps >= presentAgainAt && anchorings > presentCellsAbove * circles;
        }
        const std::size_t restless = byStrips ? restlessCircles : core.anchoredThisStep;
        resting = restless * restingOneIn < circles;
        restingSteps = !resting ? 0 : std::min(restingSteps + 1, settledAfter);
        byStrips = false;
        ++steps;
        ++counts.steps;
        if (!core.looseCircles.empty()) ++counts.looseSteps;
    }
};

FastStep fastStep;

}  // namespace

std::int32_t stepWorldFast() {
    const bool timed = fastStep.pool.threads() > 1;
    const FastStep::Kind kind = fastStep.kind();
    fast::ThreadChoice& choice = fastStep.choices[kind];
    if (timed) choice.begin();
    fast::WorkerPool* threads = fastStep.threadsForPasses();
    fastStep.threadsWork = 0.0;
    fastStep.stripsWork = 0.0;
    fastStep.untypical = false;
    const double jobs = fastStep.pool.jobSeconds();
    // At rest the anchored lists, whose levels run on the threads, whatever walk one thread
    // would take; but the strips while the levels wait, having been put back in the last runs
    // (circles at the foot of a pile creeping to their drift limits every step or two).
    const bool levels = threads != nullptr && kind == FastStep::Levels;
    fastStep.anchored.atRest = fastStep.settled();
    fastStep.integrate(threads, levels);
    if (threads != nullptr && fastStep.settled()) fastStep.presentCells = false;
    if (threads == nullptr || levels || !fastStep.stripPasses(*threads)) {
        {
            TALVERO_TIME_PHASE(fast::Phase::Lists);
            fastStep.prepareLists();
        }
        fastStep.runPasses(threads);
    } else if (fastStep.settled()) {
        fastStep.anchored.waitedAStep();
    }
    fastStep.chooseNextWalk();
    if (fastStep.stripsWork > 0.0) {
        // The strips' work counts every job of the step on the threads, the walks' waits left
        // out: the lists, the grid and the integration are work one thread would do too. Only
        // the walks' own where their threads did not run all the time.
        fastStep.threadsWork = fastStep.stripsWork;
        if (fastStep.strips.undisturbed()) {
            fastStep.threadsWork +=
                fastStep.pool.jobSeconds() - jobs - fastStep.strips.walkJobSeconds();
        } else {
            fastStep.untypical = true;
        }
    }
    if (timed) {
        choice.end(fastStep.threadsWork, fastStep.untypical);
        for (std::size_t k = 0; k < FastStep::Kinds; ++k) {
            if (k != kind) fastStep.choices[k].skip();
        }
    }
    return 0;
}

std::int32_t stepWorld() {
    return stepWorldFast();
}

FastStepCounts fastStepCounts() {
    FastStepCounts counts = fastStep.counts;
    counts.builds = fastStep.anchored.builds();
    return counts;
}

void setDriftLimits(float smallest, float largest) {
    fastStep.core.smallestDrift = smallest;
    fastStep.core.largestDrift = largest;
    fastStep.core.built = false;
}

void setStepThreads(int threads, std::size_t fewestCircles) {
    // More threads than cores only wait for each other, and change no result; but where every
    // step is to take the threads (for tests) the count asked for is the count run.
    constexpr int mostThreads = fast::WorkerPool::mostThreads;
    const int most = fewestCircles == 0 ? mostThreads : std::min(mostThreads, fast::usableCores());
    fastStep.pool.resize(threads < 1 ? 1 : threads > most ? most : threads);
    fastStep.fewestCircles = fewestCircles;
    fastStep.choices = {};
}

int stepThreads() {
    return fastStep.pool.threads();
}

void setCandidateWalk(CandidateWalk walk) {
    fastStep.chosenWalk = walk;
    fastStep.presentCells = walk == CandidateWalk::PresentCells;
    fastStep.core.built = false;
}

}  // namespace talvero
