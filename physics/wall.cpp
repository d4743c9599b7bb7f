#include "physics/wall.h"

#include <cmath>
#include <utility>

#include "physics/contact.h"
#include "physics/geometry.h"

namespace talvero {

namespace {

float distance(const Body& circle, float x, float y) {
    const float dx = circle.x - x;
    const float dy = circle.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void collideCircleSegment(Body& circle, Body& segment) {
    const SegmentShape wall = segmentShape(segment);
    Vec2 p1{};
    Vec2 p2{};
    const std::int32_t hits = intersectSegmentCircle(wall, circleShape(circle), p1, p2);
    if (hits == 2) {
        // The middle of the chord: the foot of the perpendicular from the centre.
        wallResponse(circle, {(p1.x - circle.x) * 0.5f + (p2.x - circle.x) * 0.5f,
                              (p1.y - circle.y) * 0.5f + (p2.y - circle.y) * 0.5f});
    } else if (hits == 1) {
        // One end inside the circle, or a touch: does the perpendicular through the centre
        // still meet the segment? The probe reaches as far as the segment is long either side.
        const SegmentShape probe{{circle.x - segment.dy, circle.y + segment.dx},
                                 {segment.dy * 2.0f, segment.dx * -2.0f}};
        if (intersectSegments(wall, probe, p1) != 0) {
            wallResponse(circle, {p1.x - circle.x, p1.y - circle.y});
        } else if (distance(circle, segment.x, segment.y) < circle.radius) {
            endpointContact(circle, segment, SegmentEnd::End);
        } else if (distance(circle, segment.startX, segment.startY) < circle.radius) {
            endpointContact(circle, segment, SegmentEnd::Start);
        }
    }
}

void endpointContact(Body& circle, Body& segment, SegmentEnd end) {
    circle.x = circle.x - circle.vx;
    circle.y = circle.y - circle.vy;
    if (end == SegmentEnd::End) {
        exchangeNormalMomentum(circle, segment);
    } else {
        // The exchange takes the normal towards the segment's position: make that the start
        // for the call, then put both points back.
        std::swap(segment.x, segment.startX);
        std::swap(segment.y, segment.startY);
        exchangeNormalMomentum(circle, segment);
        std::swap(segment.x, segment.startX);
        std::swap(segment.y, segment.startY);
    }
    circle.x = circle.x + circle.vx;
    circle.y = circle.y + circle.vy;
}

}  // namespace talvero
