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
    const double scale = balls / 231.0;
    const auto wider = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
    // 21 rows of 11 * scale balls, 15 apart, from the top row (y = -150) down.
    const int columns = (balls + 20) / 21;
    const int left = wider(600);
    for (int k = 0; k < balls; ++k) {
        createBody(Circle, 1, left + 15 * (k % columns), -150 + 15 * (k / columns), 7, 0);
    }
    // Only x is widened; a wall's lean of one pixel stays one pixel.
    for (const Wall& w : walls) {
        const int dx = std::abs(w.dx) <= 1 ? w.dx : wider(w.dx);
        createBody(Segment, 0, wider(w.startX), w.startY, dx, w.dy);
    }
}

}  // namespace talvero
