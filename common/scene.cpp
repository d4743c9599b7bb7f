#include "common/scene.h"

#include <cmath>
#include <cstdlib>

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

void setParameters() {
    worldParams.timeStep = 0.005f;
    worldParams.gravityY = 9.81f;
    worldParams.elasticity = 0.9f;
}

}  // namespace

void buildInitialScene() {
    setParameters();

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

void buildGrownScene(int balls) {
    setParameters();
    const double scale = std::sqrt(balls / 231.0);
    const auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
    // Rows of 11 * scale balls, 15 apart, from the top row down, as in the initial scene.
    const int columns = scaled(11);
    const int left = scaled(600);
    const int top = scaled(-150);
    for (int k = 0; k < balls; ++k) {
        createBody(Circle, 1, left + 15 * (k % columns), top + 15 * (k / columns), 7, 0);
    }
    // The lean of the near-vertical and near-horizontal walls grows with them but stays a lean.
    for (const Wall& w : walls) {
        createBody(Segment, 0, scaled(w.startX), scaled(w.startY), scaled(w.dx), scaled(w.dy));
    }
}

void buildWideScene(int balls) {
    setParameters();
    // Blocks of the initial scene's 21 rows of 11 balls, one every 970 pixels leftwards from
    // where the initial block is (one wide block would land as a slab and push its middle
    // through the floor), made row by row across all of them, from the top row down, as the
    // initial block is (the last row short when the balls do not fill it).
    const int blocks = (balls + 230) / 231;
    const int longer = 970 * (blocks - 1);
    const int columns = 11 * blocks;
    for (int k = 0; k < balls; ++k) {
        const int row = k / columns, block = k % columns / 11, column = k % 11;
        createBody(Circle, 1, 600 + longer - 970 * block + 15 * column, -150 + 15 * row, 7, 0);
    }
    // The ramp and the right wall moved along, and the floor between made longer by as many
    // floors of the initial scene's, each with its lean: every wall as long as the initial
    // ones at most, since a circle's contact with a wall thousands of pixels long misses in
    // float arithmetic far from the wall's start.
    for (const Wall& w : walls) {
        const bool floor = w.startX == 500 && w.startY == 690;
        const bool right = w.startX == 980;
        if (!floor) {
            createBody(Segment, 0, w.startX + (right ? longer : 0), w.startY, w.dx, w.dy);
            continue;
        }
        for (int x = 500 + longer; x > 500; x -= 970) {
            createBody(Segment, 0, x, 690, -485, 1);
            createBody(Segment, 0, x - 485, 690, -485, 1);
        }
        createBody(Segment, 0, w.startX, w.startY, w.dx, w.dy);
    }
}

}  // namespace talvero
