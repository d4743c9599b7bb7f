/*
 * Resolves overlapping circles by going back to the moment they first touched, exchanging momentum
 * along the normal there and going forward by the same time with the new velocities, or by pushing
 * a moving pair apart when that moment is too far back or does not exist.
 */
#include "physics/circle_contact.h"

#include <cmath>
#include <limits>

#include "physics/contact.h"
#include "physics/geometry.h"

namespace talvero {

bool circleContactTime(const Body& a, const Body& b, CircleContact& out) {
    const Vec2 dpos{a.x - b.x, a.y - b.y};
    const float distance = std::sqrt(dpos.x * dpos.x + dpos.y * dpos.y);
    const float radii = a.radius + b.radius;
    out.gap = distance - radii;
    // The negation makes a NaN gap count as no contact.
    if (!(out.gap < 0.0f)) return false;

    out.R = radii;
    out.Dp = dpos;
    out.dp = distance;
    out.Dv = {a.vx - b.vx, a.vy - b.vy};
    out.dv = std::sqrt(out.Dv.x * out.Dv.x + out.Dv.y * out.Dv.y);
    if (out.dv == 0.0f) {
        out.t = std::numeric_limits<float>::quiet_NaN();
        out.valid = false;
        return true;
    }
    const float k = out.Dp.x * out.Dv.x + out.Dp.y * out.Dv.y;
    const float dv2 = out.dv * out.dv;
    const float dp = out.dp;
    const float R = out.R;
    // Overlap makes dp * dp - R * R negative, so the root exceeds |k| / dv2 and t is negative. Dp
    // (-1.5, 0), Dv (1, 0) and R 2 give 1.5 - sqrt(2.25 + 1.75) = -0.5.
    out.t = (-k) / dv2 - std::sqrt((k * k) / (dv2 * dv2) - (dp * dp - R * R) / dv2);
    out.valid = out.t > -1.0f;
    return true;
}

void collideCirclePair(Body& a, Body& c) {
    CircleContact contact;
    if (!circleContactTime(a, c, contact)) return;
    if (contact.valid) {
        moveBy(a, contact.t);
        moveBy(c, contact.t);
        exchangeNormalMomentum(a, c);
        const float t = -contact.t;
        moveBy(a, t);
        moveBy(c, t);
    } else {
        Vec2 n = contact.Dp;
        normalize(n);
        // Negative, which turns n, pointing from c to a, round. Each circle moves by all of it:
        // centres 1.5 apart with R 2 end 2.5 apart.
        const float overlap = contact.dp - contact.R;
        const Vec2 push{n.x * overlap, n.y * overlap};  // from a towards c
        a.x = a.x + push.x * -1.0f;
        a.y = a.y + push.y * -1.0f;
        c.x = c.x + push.x * 1.0f;
        c.y = c.y + push.y * 1.0f;
    }
}

void collideCircleFixedCircle(Body& a, Body& b) {
    CircleContact contact;
    if (!circleContactTime(a, b, contact)) return;
    if (contact.valid) moveBy(a, contact.t);
    exchangeNormalMomentum(a, b);
    const float t = -contact.t;
    moveBy(a, t);
}

}  // namespace talvero
