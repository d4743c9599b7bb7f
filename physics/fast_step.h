// The step with a broad phase: the same contact calls, in the same order and on the same
// bodies, as the all-pairs walk of stepWorldReference, leaving out only calls on pairs that
// provably cannot touch at the moment of the call. Its result is the reference's, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvero {

// Integrates, then runs the contact passes over candidate lists. Always returns 0.
std::int32_t stepWorldFast();

// How far (pixels) a circle may drift from where its candidates were listed before they are
// listed again: `smallest` for circles at rest, growing with speed up to `largest`. The values
// change only the speed of the step, never its result; tests use tiny ones to run the
// re-listing paths at almost every contact. Both must be positive and smallest <= largest.
void setDriftLimits(float smallest, float largest);
constexpr float defaultSmallestDrift = 2.0f;
constexpr float defaultLargestDrift = 6.0f;

// Which walk the contact passes take. `Automatic` picks, step by step, the anchored lists while
// most circles stay near their anchors and the present-cell walk while most of them have to
// be anchored again every step (free fall, a large pile landing); the others hold one walk,
// for tests. The choice changes only the speed of the step, never its result.
enum class CandidateWalk { Automatic, AnchoredLists, PresentCells };
void setCandidateWalk(CandidateWalk walk);

// How many threads the step may use (1 to 64, and no more than the cores the process may run
// on; 1 unless set). The threads are started here and kept; worlds of fewer than `fewestCircles`
// moving circles, where threads cost more than they save, are stepped on one, and larger ones take
// the threads only while a few steps timed either way now and then find them faster. The count
// changes only the speed of the step, never its result; tests set fewestCircles to 0 to run every
// step on exactly `threads` threads, however many cores there are.
constexpr std::size_t defaultFewestCircles = 2000;
void setStepThreads(int threads, std::size_t fewestCircles = defaultFewestCircles);
int stepThreads();

// What the fast step has done since the program started, for tests and benchmarks that check
// which of its paths a run took and how often it built its lists.
struct FastStepCounts {
    std::uint64_t steps = 0;
    std::uint64_t presentCellSteps = 0;  // steps that took the present-cell walk
    std::uint64_t levelledSteps = 0;     // steps whose passes were made at once, in levels
    std::uint64_t looseSteps = 0;        // steps that ended with a loose circle
    std::uint64_t threadedSteps = 0;     // steps whose passes were made on threads
    std::uint64_t builds = 0;            // the anchored lists built afresh
};
FastStepCounts fastStepCounts();

}  // namespace talvero
