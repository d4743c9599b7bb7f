// One case of the differential fuzzer: a world stepped by the all-pairs walk and by the fast
// step side by side, compared after every step, every field of every body bit for bit with
// any NaN equal to any NaN; the changes between steps made to both alike.
#pragma once

#include <cstdint>
#include <string>

#include "physics/fast_step.h"
#include "testing/random_world.h"

namespace talvero {

struct CaseReport {
    bool same = true;
    int steps = 0;           // steps taken by each walk
    std::string difference;  // what went wrong, at the first step that did
    // NaN results whose sign or payload differ between the two walks (never a failure), and
    // what the fast step did over the case.
    std::uint64_t nanSignSteps = 0;
    FastStepCounts counts;
    // FNV-1a of the moving bodies' fields after the last step, by canonicalBits: the same on
    // every platform and in every build.
    std::uint64_t finalHash = 0;
};

// Runs the case; the fast step's walk and drift limits are left at their defaults afterwards.
// The fast step must build its lists at most once a step: more is reported as a difference.
CaseReport compareWalks(const RandomWorld& world);

}  // namespace talvero
