#include "common/scene.h"

#include "physics/body.h"

namespace talvero {

namespace {

struct Wall {
    int startX, startY, dx, dy;
};

// An open container: right wall, ramp, floor, the two pieces cutting off the lower-left
// corner, left wall. The near-vertical and near-horizontal walls lean by one pixel.
constexpr Wall walls[] = {
    {980, 10, 1, 490}, {980, 500, -480, 190}, {500, 690, -490, 1},
    {10, 570, 50, 80}, {60, 650, 80, 40},     {10, 10, 1, 680},
};

}  // namespace

void buildInitialScene() {
    worldParams.timeStep = 0.005f;
    worldParams.gravityY = 9.81f;
    worldParams.elasticity = 0.9f;

    // 21 rows of 11 balls, 15 apart, top row first: the upper half starts above the window.
    for (int row = -10; row <= 10; ++row) {
        for (int column = 0; column <= 10; ++column) {
            createBody(Circle, 1, 600 + 15 * column, 15 * row, 7, 0);
        }
    }
    for (const Wall& wall : walls) {
        createBody(Segment, 0, wall.startX, wall.startY, wall.dx, wall.dy);
    }
}

}  // namespace talvero
