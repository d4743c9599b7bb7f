#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "physics/bits.h"
#include "physics/circle_contact.h"
#include "physics/step.h"
#include "physics/wall.h"
#include "testing/world_fixture.h"

namespace talvero {
namespace {

constexpr double nearCoordinate = 2e-5;
const float g = 0.005f * 9.81f;

struct State {
    float x, y, vx, vy, startX, startY;
    bool operator==(const State& other) const {
        return sameBits(x, other.x) && sameBits(y, other.y) && sameBits(vx, other.vx) &&
               sameBits(vy, other.vy) && sameBits(startX, other.startX) &&
               sameBits(startY, other.startY);
    }
};

std::vector<State> snapshot(BodyList& list) {
    std::vector<State> states;
    reset(list);
    while (const Body* b = advance(list)) {
        states.push_back({b->x, b->y, b->vx, b->vy, b->startX, b->startY});
    }
    return states;
}

// Empty lists on a heap of their own and the scene's parameters.
class StepTest : public WorldTest {
  protected:
    StepTest() { worldParams = {0.005f, 0.0f, 9.81f, 0.9f}; }

    static Body& ball(Vec2 centre, Vec2 velocity, std::int32_t movable = 1) {
        Body& b = createBody(Circle, movable, 0, 0, 7, 0);
        b.x = centre.x;
        b.y = centre.y;
        b.vx = velocity.x;
        b.vy = velocity.y;
        return b;
    }
};

TEST_F(StepTest, EmptyWorldIsLeftAsItIs) {
    createBody(Segment, 0, 0, 50, 200, 0);
    const auto fixedBefore = snapshot(fixedBodies);
    EXPECT_EQ(stepWorldReference(), 0);
    EXPECT_EQ(stepWorld(), 0);
    EXPECT_EQ(movingBodies.first, nullptr);
    EXPECT_EQ(snapshot(fixedBodies), fixedBefore);
}

TEST_F(StepTest, LoneBallFallsByOneGravityStep) {
    ball({20, 50}, {0, 0});
    EXPECT_EQ(stepWorldReference(), 0);
    const Body& b = movingBodies.first->body;
    EXPECT_EQ(b.vx, 0.0f);
    EXPECT_EQ(b.x, 20.0f);
    EXPECT_EQ(b.vy, g);
    EXPECT_EQ(b.y, 50.0f + g);
}

// Only circles collide: a moving segment and a body of another kind are integrated (the
// latter only in velocity) but take part in no contact, even lying across a ball.
TEST_F(StepTest, MovingBodiesOfOtherKindsOnlyIntegrate) {
    createBody(Segment, 0, 0, 50, 200, 0);
    Body& segment = createBody(Segment, 1, 95, 40, 10, 0);
    segment.vx = 1;
    Body& other = createBody(3, 1, 100, 40, 7, 0);
    other.x = 100;
    other.y = 40;
    other.vx = 0.5f;
    Body& b = ball({100, 40}, {0, 0});  // 3 short of the floor
    stepWorldReference();
    EXPECT_EQ(segment.x, 106.0f);
    EXPECT_EQ(segment.y, 40.0f + g);
    EXPECT_EQ(segment.startX, 96.0f);
    EXPECT_EQ(segment.startY, 40.0f + g);
    EXPECT_EQ(segment.dx, 10.0f);
    EXPECT_EQ(segment.dy, 0.0f);
    EXPECT_EQ(segment.vy, g);
    EXPECT_EQ(other.x, 100.0f);
    EXPECT_EQ(other.y, 40.0f);
    EXPECT_EQ(other.vx, 0.5f);
    EXPECT_EQ(other.vy, g);
    EXPECT_EQ(b.x, 100.0f);
    EXPECT_EQ(b.y, 40.0f + g);
    EXPECT_EQ(b.vx, 0.0f);
    EXPECT_EQ(b.vy, g);
}

// Two balls of radius 7 on a horizontal line, the first earlier in the list, through one
// whole step.
TEST_F(StepTest, TwoBallExamples) {
    struct Case {
        const char* name;
        Vec2 a, aVelocity, c, cVelocity;
        double ax, avx, cx, cvx;
    };
    const std::vector<Case> cases = {
        // Same velocity: pushed 1 apart each, no exchange.
        {"equal velocities, 13 apart", {20, 50}, {0, 0}, {33, 50}, {0, 0}, 19, 0, 34, 0},
        // t = -0.5: back to touching at 21 and 35, exchange, on by half the new velocities.
        {"head-on within the step", {20, 50}, {2, 0}, {36, 50}, {-2, 0}, 20.2, -1.6, 35.8, 1.6},
        // t is exactly -1: not valid, pushed 2 apart each.
        {"touching exactly one step back", {20, 50}, {1, 0}, {34, 50}, {-1, 0}, 19, 1, 35, -1},
        // dp = 9.9, t near -41: pushed apart by the overlap of 4.1 each.
        {"slow approach, deep overlap", {20, 50}, {0.1f, 0}, {30, 50}, {0, 0}, 16, 0.1, 34.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movingBodies = createBodyList(heap);
        Body& a = ball(c.a, c.aVelocity);
        Body& b = ball(c.c, c.cVelocity);
        stepWorldReference();
        EXPECT_NEAR(a.x, c.ax, nearCoordinate);
        EXPECT_NEAR(a.vx, c.avx, nearCoordinate);
        EXPECT_NEAR(b.x, c.cx, nearCoordinate);
        EXPECT_NEAR(b.vx, c.cvx, nearCoordinate);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.vy, b.vy);
        EXPECT_NEAR(a.vy, g, nearCoordinate);
    }
}

TEST(CircleContactTime, OverlapAndTimeOfTouching) {
    struct Case {
        const char* name;
        Vec2 a, aVelocity, b, bVelocity;
        bool overlap;
        float gap, t;  // t NaN where it does not exist
        bool valid;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"apart", {0, 0}, {1, 0}, {15, 0}, {0, 0}, false, 1, nan, false},
        {"touching is no contact", {0, 0}, {1, 0}, {14, 0}, {0, 0}, false, 0, nan, false},
        {"half a step back", {22, 50}, {2, 0}, {34, 50}, {-2, 0}, true, -2, -0.5f, true},
        {"exactly one step back", {21, 50}, {1, 0}, {33, 50}, {-1, 0}, true, -2, -1, false},
        {"no relative velocity", {0, 0}, {1, 1}, {13, 0}, {1, 1}, true, -1, nan, false},
        {"vertical, separating", {0, 0}, {0, -2}, {0, 12}, {0, 0}, true, -2, -13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body a{};
        a.kind = Circle;
        a.radius = 7;
        Body b = a;
        a.x = c.a.x;
        a.y = c.a.y;
        a.vx = c.aVelocity.x;
        a.vy = c.aVelocity.y;
        b.x = c.b.x;
        b.y = c.b.y;
        b.vx = c.bVelocity.x;
        b.vy = c.bVelocity.y;
        CircleContact contact{};
        ASSERT_EQ(circleContactTime(a, b, contact), c.overlap);
        EXPECT_EQ(contact.gap, c.gap);
        if (!c.overlap) continue;
        EXPECT_EQ(contact.R, 14.0f);
        EXPECT_EQ(contact.valid, c.valid);
        if (std::isnan(c.t)) {
            EXPECT_TRUE(std::isnan(contact.t)) << contact.t;
        } else {
            EXPECT_FLOAT_EQ(contact.t, c.t);
        }
    }
}

TEST_F(StepTest, MovingCircleAgainstAFixedCircle) {
    struct Case {
        const char* name;
        Vec2 a, aVelocity, bVelocity;  // b fixed at (34, 50)
        double ax, avx;
    };
    const std::vector<Case> cases = {
        // t = -0.5: back to touching at 20, mirrored to -3.2, on by half of it.
        {"within the step", {22, 50}, {4, 0}, {0, 0}, 18.4, -3.2},
        // t = -1: not moved back, mirrored to -1.6, then on by a whole step.
        {"one step back", {22, 50}, {2, 0}, {0, 0}, 20.4, -1.6},
        // No relative velocity: no time of touching, so no move at all; the exchange still
        // mirrors the normal part.
        {"no relative velocity", {22, 50}, {0.5f, 0}, {0.5f, 0}, 22, -0.4},
        {"at rest", {22, 50}, {0, 0}, {0, 0}, 22, 0},
        {"apart", {10, 50}, {4, 0}, {0, 0}, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body& a = ball(c.a, c.aVelocity);
        Body& b = ball({34, 50}, c.bVelocity, 0);
        const Body fixedBefore = b;
        collideCircleFixedCircle(a, b);
        EXPECT_NEAR(a.x, c.ax, nearCoordinate);
        EXPECT_NEAR(a.vx, c.avx, nearCoordinate);
        EXPECT_EQ(a.y, 50.0f);
        EXPECT_EQ(b.x, fixedBefore.x);
        EXPECT_EQ(b.vx, fixedBefore.vx);
    }
}

TEST_F(StepTest, CoincidentBallsWithEqualVelocitiesStayPut) {
    Body& a = ball({50, 50}, {1, 2});
    Body& c = ball({50, 50}, {1, 2});
    collideCirclePair(a, c);
    EXPECT_EQ(a.x, 50.0f);
    EXPECT_EQ(a.y, 50.0f);
    EXPECT_EQ(c.x, 50.0f);
    EXPECT_EQ(c.y, 50.0f);
}

// A crowded little world that never settles: six balls in a corridor with room for five.
// The step must match, bit for bit, integration followed by ten passes of the documented
// visiting order, and the fixture is sensitive enough that nine or eleven passes, or the first
// ball meeting its partners before the fixed bodies, come out differently.
class VisitingOrder : public StepTest {
  protected:
    VisitingOrder() {
        createBody(Segment, 0, 0, -50, 0, 200);
        createBody(Circle, 0, 35, 64, 4, 0);
        createBody(Segment, 0, 70, 150, 0, -200);
        for (int i = 0; i < 6; ++i) {
            circles.push_back(&ball({6.0f + 12 * i, 50.0f + (i % 3)}, {0.1f * i, 0}));
            if (i == 2) ball({200, 200}, {0, 0}).kind = 3;  // skipped by every pass
        }
    }

    static void fixedContacts(Body& a) {
        reset(fixedBodies);
        while (Body* b = advance(fixedBodies)) {
            if (b->kind == Segment) collideCircleSegment(a, *b);
            if (b->kind == Circle) collideCircleFixedCircle(a, *b);
        }
    }

    std::vector<State> byHand(int passes, bool firstMeetsPartnersFirst) {
        integrateBodies();
        const std::size_t n = circles.size();
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t i = 0; i < n; ++i) {
                const bool fixedLast = firstMeetsPartnersFirst && i == 0;
                if (!fixedLast) fixedContacts(*circles[i]);
                for (std::size_t j = i + 1; j < n; ++j)
                    collideCirclePair(*circles[i], *circles[j]);
                if (fixedLast) fixedContacts(*circles[i]);
            }
        }
        return snapshot(movingBodies);
    }

    std::vector<Body*> circles;
};

TEST_F(VisitingOrder, TenPassesInListOrder) {
    const auto start = snapshot(movingBodies);
    auto restore = [&] {
        reset(movingBodies);
        for (const State& st : start) {
            Body* b = advance(movingBodies);
            b->x = st.x;
            b->y = st.y;
            b->vx = st.vx;
            b->vy = st.vy;
        }
    };
    stepWorldReference();
    const auto stepped = snapshot(movingBodies);
    restore();
    EXPECT_EQ(byHand(10, false), stepped);
    restore();
    EXPECT_NE(byHand(9, false), stepped);
    restore();
    EXPECT_NE(byHand(11, false), stepped);
    restore();
    EXPECT_NE(byHand(10, true), stepped);
}

}  // namespace
}  // namespace talvero
