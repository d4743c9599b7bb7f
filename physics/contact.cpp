#include "physics/contact.h"

#include <cmath>

namespace talvero {

void exchangeNormalMomentum(Body& first, Body& second) {
    Vec2 firstVelocity{first.vx, first.vy};
    Vec2 secondVelocity{second.vx, second.vy};
    exchangeNormalMomentum(first, {first.x, first.y}, firstVelocity, second, {second.x, second.y},
                           secondVelocity);
    // Unchanged where a body is fixed or massless: the same bits go back.
    first.vx = firstVelocity.x;
    first.vy = firstVelocity.y;
    second.vx = secondVelocity.x;
    second.vy = secondVelocity.y;
}

}  // namespace talvero
