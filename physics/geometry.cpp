#include "physics/geometry.h"

#include <cmath>
#include <limits>

namespace talvero {

namespace {

float length(const Vec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

}  // namespace

void normalize(Vec2& v) {
    normalizeInto(v, v);
}

void normalizeInto(const Vec2& source, Vec2& destination) {
    const float len = length(source);
    if (len == 0.0f) {
        destination = {0.0f, 0.0f};
        return;
    }
    destination.x = source.x / len;
    destination.y = source.y / len;
}

bool pointsEqual(const Vec2& a, const Vec2& b) {
    const bool xMatches = a.x == b.x || std::isnan(a.x) || std::isnan(b.x);
    const bool yMatches = a.y == b.y || std::isnan(a.y) || std::isnan(b.y);
    return xMatches && yMatches;
}

std::int32_t roundToInt32(float value) {
    if (std::isnan(value)) return 0;
    // Both bounds are exact floats (-2^31 and 2^31); every float strictly between them rounds to
    // an integer that fits.
    constexpr float lowest = -2147483648.0f;
    constexpr float beyondHighest = 2147483648.0f;
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= beyondHighest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int32_t intersectSegmentCircle(const SegmentShape& segment, const CircleShape& circle,
                                    Vec2& first, Vec2& second) {
    const Vec2& s = segment.start;
    const Vec2& d = segment.delta;
    const auto [h, disc] = segmentCircleQuadratic(segment, circle);

    if (disc < 0.0f || std::isnan(disc)) return 0;
    if (disc == 0.0f) {
        if (!inWindow(h)) return 0;
        first = pointAt(s, h, d);
        return 1;
    }
    const float root = std::sqrt(disc);
    const float t1 = h + root;  // where the segment leaves the circle
    const float t2 = h - root;  // where it enters
    if (inWindow(t1)) {
        first = pointAt(s, t1, d);
        if (!inWindow(t2)) return 1;
        second = pointAt(s, t2, d);
        return 2;
    }
    if (inWindow(t2)) {
        first = pointAt(s, t2, d);
        return 1;
    }
    return 0;
}

std::int32_t intersectSegments(const SegmentShape& first, const SegmentShape& second, Vec2& point) {
    const Vec2& p = first.start;
    const Vec2& dp = first.delta;
    const Vec2& q = second.start;
    const Vec2& dq = second.delta;
    const float den = dp.x * dq.y - dp.y * dq.x;
    const Vec2 r{q.x - p.x, q.y - p.y};

    if (den != 0.0f) {  // not parallel; NaN lands here too
        const float t = (r.x * dq.y - r.y * dq.x) / den;
        if (!inWindow(t)) return 0;
        const float u = (r.x * dp.y - r.y * dp.x) / den;
        if (!inWindow(u)) return 0;
        point = pointAt(p, t, dp);
        return 1;
    }

    // Parallel. A NaN cross product is taken as collinear.
    const float cross = r.x * dp.y - r.y * dp.x;
    if (cross != 0.0f && !std::isnan(cross)) return 0;

    // The distance between the starts in whole units: the rounding is what lets ends that miss
    // each other by under half a unit count as touching.
    std::int32_t gap = roundToInt32(length(r));
    Vec2 rHat, pHat, qHat;
    normalizeInto(r, rHat);
    normalizeInto(dp, pHat);
    normalizeInto(dq, qHat);
    std::int32_t reach = 0;  // 1 when the second segment lies ahead of the first

    if (gap == 0) {
        if (pointsEqual(pHat, qHat)) return -1;  // common start, same direction
    } else {
        if (pointsEqual(rHat, pHat)) {  // second starts ahead of first, along first
            gap = roundToInt32(static_cast<float>(gap) - length(dp));
            reach = 1;
        }
        rHat = {rHat.x * -1.0f, rHat.y * -1.0f};
        if (pointsEqual(rHat, qHat)) {  // first starts ahead of second, along second
            gap = roundToInt32(static_cast<float>(gap) - length(dq));
        }
    }

    if (gap < 0) {
        point = p;
        return -1;
    }
    if (gap == 0) {
        const auto along = static_cast<float>(reach);
        point = {p.x + dp.x * along, p.y + dp.y * along};
        return 1;
    }
    return 0;
}

}  // namespace talvero
