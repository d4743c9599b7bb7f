// The test before a pair call without a square root, and exact: circleContactTime finds an
// overlap when sqrt(s) < R, with s = dx*dx + dy*dy and R the radius sum as it computes them.
// The correctly rounded square root never decreases as s grows, so that holds exactly when s
// is at most the largest float whose square root is below R. Such a test calls the contact
// only for pairs that overlap, and leaves out only pairs that do not.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include "physics/bits.h"

namespace talvero::fast {

// The largest float whose correctly rounded square root is below radiusSum; -1 when there is
// none (a sum of 0 or below, or NaN). s <= overlapLimit(R) is then the same as sqrt(s) < R for
// every s the contact can compute, NaN and infinities included (s is never below 0).
float overlapLimit(float radiusSum);

// overlapLimit for the radius sum asked for last: scenes have few radius sums, most one.
class OverlapLimits {
  public:
    float of(float radiusSum) {
        if (!sameBits(radiusSum, sum_)) {
            sum_ = radiusSum;
            limit_ = overlapLimit(radiusSum);
        }
        return limit_;
    }

  private:
    float sum_ = 0.0f;
    float limit_ = -1.0f;  // overlapLimit(0)
};

}  // namespace talvero::fast
