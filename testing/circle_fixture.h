// Bodies for the contact tests: a moving circle, movable, its mass the area of its disc; and a
// fixed segment from (startX, startY) along (dx, dy), its end point in x and y.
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

inline Body wallOf(float startX, float startY, float dx, float dy) {
    Body wall{};
    wall.kind = Segment;
    wall.startX = startX;
    wall.startY = startY;
    wall.dx = dx;
    wall.dy = dy;
    wall.x = startX + dx;
    wall.y = startY + dy;
    return wall;
}

}  // namespace talvero
