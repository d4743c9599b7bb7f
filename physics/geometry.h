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

// The closed parameter window [0, 1] of a segment; NaN is outside it.
inline bool inWindow(float t) {
    return t >= 0.0f && t <= 1.0f;
}
// The point at parameter t along a segment from `start` by `delta`.
inline Vec2 pointAt(const Vec2& start, float t, const Vec2& delta) {
    return {start.x + t * delta.x, start.y + t * delta.y};
}

// The quadratic a*t^2 + b*t + c = 0 whose roots are the parameters where the segment's line
// crosses the circle's boundary: h = -b / 2a is the vertex and disc = (b^2 - 4ac) / 4a^2, so
// that the roots are h +- sqrt(disc). Below 0 or NaN, the line misses the circle: no hit.
struct SegmentCircleQuadratic {
    float h, disc;
};
inline SegmentCircleQuadratic segmentCircleQuadratic(const SegmentShape& segment,
                                                     const CircleShape& circle) {
    const Vec2& d = segment.delta;
    const Vec2 w{segment.start.x - circle.centre.x, segment.start.y - circle.centre.y};
    const float a = d.x * d.x + d.y * d.y;
    const float b = (w.x * d.x + w.y * d.y) * 2.0f;
    const float c = (w.x * w.x + w.y * w.y) - circle.radius * circle.radius;
    return {(-b) / (a * 2.0f), (b * b - 4.0f * a * c) / (4.0f * a * a)};
}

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
