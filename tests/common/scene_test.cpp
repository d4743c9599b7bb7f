#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/scene.h"
#include "testing/world_fixture.h"

namespace talvero {
namespace {

std::vector<Body*> bodiesOf(BodyList& list) {
    std::vector<Body*> bodies;
    reset(list);
    while (Body* body = advance(list))
        bodies.push_back(body);
    return bodies;
}

class SceneTest : public WorldTest {
  protected:
    SceneTest() {
        buildInitialScene();
        balls = bodiesOf(movingBodies);
        walls = bodiesOf(fixedBodies);
    }
    std::vector<Body*> balls;
    std::vector<Body*> walls;
};

TEST_F(SceneTest, ParametersAreTheStoredFloats) {
    EXPECT_EQ(worldParams.timeStep, 0.005f);
    EXPECT_EQ(worldParams.gravityX, 0.0f);
    EXPECT_EQ(worldParams.gravityY, 9.81f);
    EXPECT_EQ(worldParams.elasticity, 0.9f);
}

TEST_F(SceneTest, BallsFormTheGridRowByRow) {
    ASSERT_EQ(balls.size(), 231u);
    for (int p = -10; p <= 10; ++p) {
        for (int q = 0; q <= 10; ++q) {
            const Body& b = *balls[11 * (p + 10) + q];
            EXPECT_EQ(b.kind, Circle);
            EXPECT_EQ(b.movable, 1);
            EXPECT_EQ(b.x, 600 + 15 * q);
            EXPECT_EQ(b.y, 15 * p);
            EXPECT_EQ(b.radius, 7);
            EXPECT_EQ(b.vx, 0);
            EXPECT_EQ(b.vy, 0);
        }
    }
}

TEST_F(SceneTest, WallsAreTheContainerInOrder) {
    const float table[6][6] = {
        {980, 10, 1, 490, 981, 500}, {980, 500, -480, 190, 500, 690}, {500, 690, -490, 1, 10, 691},
        {10, 570, 50, 80, 60, 650},  {60, 650, 80, 40, 140, 690},     {10, 10, 1, 680, 11, 690},
    };
    ASSERT_EQ(walls.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const Body& w = *walls[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(w.kind, Segment);
        EXPECT_EQ(w.movable, 0);
        const float got[] = {w.startX, w.startY, w.dx, w.dy, w.x, w.y};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], table[i][k]);
    }
}

// Distance from a point to a segment, in double: plainly enough to be trusted.
double distanceToSegment(double px, double py, const Body& w) {
    const double t = std::clamp(((px - w.startX) * w.dx + (py - w.startY) * w.dy) /
                                    (double{w.dx} * w.dx + double{w.dy} * w.dy),
                                0.0, 1.0);
    return std::hypot(px - (w.startX + t * w.dx), py - (w.startY + t * w.dy));
}

TEST_F(SceneTest, NothingOverlapsAtTheStart) {
    for (size_t i = 0; i < balls.size(); ++i) {
        for (size_t j = i + 1; j < balls.size(); ++j) {
            EXPECT_GT(std::hypot(balls[i]->x - balls[j]->x, balls[i]->y - balls[j]->y), 14.0);
        }
        for (const Body* w : walls)
            EXPECT_GT(distanceToSegment(balls[i]->x, balls[i]->y, *w), 7);
    }
}

// The widened scene (at 231 balls the initial one, which the trace tool's test checks): a
// container whose walls are no longer than the initial ones (a contact with a long wall misses far
// from its start, and the pile leaks), whose floor runs without a gap from the left wall to the
// ramp, and that holds every ball.
class WideSceneTest : public WorldTest, public ::testing::WithParamInterface<int> {};

TEST_P(WideSceneTest, HoldsEveryBallWithinWallsAsShortAsTheInitialOnes) {
    const int count = GetParam();
    buildWideScene(count);
    const std::vector<Body*> balls = bodiesOf(movingBodies);
    const std::vector<Body*> walls = bodiesOf(fixedBodies);
    ASSERT_EQ(balls.size(), static_cast<std::size_t>(count));
    std::vector<std::pair<float, float>> floor;  // from the ramp's foot leftwards
    for (const Body* w : walls) {
        EXPECT_LE(std::hypot(w->dx, w->dy), std::hypot(1.0f, 680.0f));  // the left wall's
        if (w->startY == 690 && w->dy == 1) floor.emplace_back(w->startX, w->x);
    }
    const Body& rightWall = *walls.front();
    const Body& ramp = *walls[1];
    ASSERT_FALSE(floor.empty());
    EXPECT_EQ(floor.front().first, ramp.x);
    for (std::size_t i = 1; i < floor.size(); ++i)
        EXPECT_EQ(floor[i].first, floor[i - 1].second) << "a gap in the floor at piece " << i;
    EXPECT_EQ(floor.back().second, 10);
    for (const Body* b : balls) {
        EXPECT_GT(b->x - 7, 11);
        EXPECT_LT(b->x + 7, rightWall.startX);
    }
}

INSTANTIATE_TEST_SUITE_P(Balls, WideSceneTest, ::testing::Values(231, 232, 2400, 16000, 16170));

}  // namespace
}  // namespace talvero
