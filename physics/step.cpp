#include "physics/step.h"

#include "physics/circle_contact.h"
#include "physics/wall.h"

namespace talvero {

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

}  // namespace talvero
