// The step with a broad phase: the same contact calls, in the same order and on the same
// bodies, as the all-pairs walk of stepWorldReference, leaving out only calls on pairs that
// provably cannot touch at the moment of the call. Its result is the reference's, bit for bit.
#pragma once

#include <cstdint>

#include "physics/body.h"

namespace talvero {

// Integrates, then runs the 10 contact passes over candidate lists. Always returns 0.
std::int32_t stepWorldFast();

// How far (pixels) a circle may drift from where its candidates were listed before they are
// listed again: `smallest` for circles at rest, growing with speed up to `largest`. The values
// change only the speed of the step, never its result; tests use tiny ones to run the
// re-listing paths at almost every contact. Both must be positive and smallest <= largest.
void setDriftLimits(float smallest, float largest);
constexpr float defaultSmallestDrift = 1.0f;
constexpr float defaultLargestDrift = 4.0f;

// Which walk the contact passes take. `automatic` picks, step by step, the anchored lists while
// most circles stay near their anchors and the present-cell walk while most of them have to
// be anchored again every step (free fall, a large pile landing); the others hold one walk,
// for tests. The choice changes only the speed of the step, never its result.
enum class CandidateWalk { automatic, anchoredLists, presentCells };
void setCandidateWalk(CandidateWalk walk);

// The skip tests the candidate lists are built from. Each is true only when the contact call
// is sure to find nothing for every position of the moving circle within `slack` (Euclidean)
// of `centre`; false means "cannot tell", never "they touch".
//
// A circle of radius `radius` against a fixed segment: intersectSegmentCircle reports no hit.
bool segmentOutOfReach(const SegmentShape& segment, Vec2 centre, float radius, double slack);
// Two circles: circleContactTime reports no overlap. `slack` bounds the sum of both drifts.
bool circlesOutOfReach(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack);

}  // namespace talvero
