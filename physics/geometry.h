// The geometric kernel: unit vectors, exact point comparison, and the segment-circle and
// segment-segment intersection queries the wall contacts are built on.
//
// Every operation is a free function over caller-owned values, all float32 with each
// intermediate rounded to float32 and no tolerances: tests against 0 and 1 are exact and
// parameter windows include both ends. An output the result does not promise keeps its value.
#pragma once

#include <cstdint>

#include "physics/body.h"

namespace talvero {

// Scales v to unit length; a zero vector becomes (+0, +0) without a division.
void normalize(Vec2& v);
// normalize with the result in destination; source and destination may be the same record.
void normalizeInto(const Vec2& source, Vec2& destination);
// Exact comparison, +0 == -0. A coordinate in which either value is NaN counts as equal.
bool pointsEqual(const Vec2& a, const Vec2& b);

// Where the segment crosses the circle's boundary. Returns how many of the crossings lie on the
// segment (0, 1 or 2). With 2, first is the exit (larger parameter) and second the entry; with
// 1, first is the one crossing; with 0 nothing is written.
std::int32_t intersectSegmentCircle(const SegmentShape& segment, const CircleShape& circle,
                                    Vec2& first, Vec2& second);

// 1: the segments meet at one point, written to point. 0: they do not meet, nothing written.
// -1: they are collinear and overlap; point is first's start, except when both starts coincide
// (to within half a unit) and the deltas point the same way, where point is not written.
std::int32_t intersectSegments(const SegmentShape& first, const SegmentShape& second, Vec2& point);

// Rounds to the nearest integer, halves to even. Defined for every float: NaN gives 0, values
// beyond the int32 range give the nearest end of it (so -inf and +inf saturate too).
std::int32_t roundToInt32(float value);

}  // namespace talvero
