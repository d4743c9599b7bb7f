#include "physics/wall.h"

#include <cmath>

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
        // The exchange takes the normal towards the segment's position. It gets a copy of the
        // segment with the start point there, the same values as the segment's own fields with
        // both points swapped and swapped back after the call, so that the segment is never
        // written: contacts of different circles with one wall share nothing written, and can
        // be made on different threads. The exchange writes only a movable second body's
        // velocity, which a movable segment then takes.
        Body atStart = segment;
        atStart.x = segment.startX;
        atStart.y = segment.startY;
        exchangeNormalMomentum(circle, atStart);
        if (segment.movable != 0) {
            segment.vx = atStart.vx;
            segment.vy = atStart.vy;
        }
    }
    circle.x = circle.x + circle.vx;
    circle.y = circle.y + circle.vy;
}

}  // namespace talvero
