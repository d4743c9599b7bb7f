// A moving circle for the contact tests: movable, its mass the area of its disc.
#pragma once

#include "physics/body.h"

namespace talvero {

inline Body circleAt(float x, float y, float vx, float vy, float radius) {
    Body body{};
    body.kind = Circle;
    body.movable = 1;
    body.x = x;
    body.y = y;
    body.vx = vx;
    body.vy = vy;
    body.radius = radius;
    body.mass = radius * radius * 3.14159274f;
    return body;
}

}  // namespace talvero
