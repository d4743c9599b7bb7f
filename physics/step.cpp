/*
 * Moves the bodies first and then settles contacts in place, so each contact works on the
 * positions and velocities left by the ones before it, and the order of the walk is part of the
 * result.
 */
#include "physics/step.h"

#include "physics/circle_contact.h"
#include "physics/wall.h"

namespace talvero {

void integrateBodies() {
    const Vec2 g = stepGravity();
    reset(movingBodies);
    while (Body* body = advance(movingBodies))
        integrateBody(*body, g);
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
            // The inner walk borrows the outer walk's cursor and runs it to the end of the list.
            // Putting it back lets the outer walk go on with the body after a.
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
