#include "physics/step.h"

#include <cmath>
#include <limits>

#include "physics/contact.h"
#include "physics/fast_step.h"
#include "physics/geometry.h"
#include "physics/wall.h"

namespace talvero {

namespace {

constexpr int contactPasses = 10;

}  // namespace

void integrateBodies() {
    const float gx = worldParams.timeStep * worldParams.gravityX;
    const float gy = worldParams.timeStep * worldParams.gravityY;
    reset(movingBodies);
    while (Body* body = advance(movingBodies)) {
        body->vx = body->vx + gx;
        body->vy = body->vy + gy;
        if (body->kind == Circle) {
            body->x = body->x + body->vx;
            body->y = body->y + body->vy;
        } else if (body->kind == Segment) {
            body->x = body->x + body->vx;
            body->y = body->y + body->vy;
            body->startX = body->startX + body->vx;
            body->startY = body->startY + body->vy;
        }
    }
}

bool circleContactTime(const Body& a, const Body& b, CircleContact& out) {
    const Vec2 dpos{a.x - b.x, a.y - b.y};
    const float distance = std::sqrt(dpos.x * dpos.x + dpos.y * dpos.y);
    const float radii = a.radius + b.radius;
    out.gap = distance - radii;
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

std::int32_t stepWorldReference() {
    integrateBodies();
    for (int pass = 0; pass < contactPasses; ++pass) {
        reset(movingBodies);
        while (Body* a = advance(movingBodies)) {
            if (a->kind != Circle) continue;
            reset(fixedBodies);
            while (Body* b = advance(fixedBodies)) {
                if (b->kind == Segment) {
                    collideCircleSegment(*a, *b);
                } else if (b->kind == Circle) {
                    collideCircleFixedCircle(*a, *b);
                }
            }
            BodyNode* const node = movingBodies.current;
            while (Body* c = advance(movingBodies)) {
                if (c->kind == Circle) collideCirclePair(*a, *c);
            }
            setCurrent(movingBodies, node);
        }
    }
    return 0;
}

std::int32_t stepWorld() {
    return stepWorldFast();
}

}  // namespace talvero
