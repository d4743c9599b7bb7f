/*
 * Checks the exchange of momentum between two bodies along the line through their centres, and the
 * moving of a body along its velocity for a given time. Bodies are built from small setups,
 * changed in place by the call under test, then compared with velocities worked out by hand or
 * with a reference run. The exchange takes its elasticity from worldParams, so a test has to set
 * that before it calls.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "physics/bits.h"
#include "physics/contact.h"
#include "testing/world_fixture.h"

namespace talvero {
namespace {

// The mass createBody gives a ball of radius 7.
const float ballMass = 49.0f * std::numbers::pi_v<float>;

// The worked results cancel m - 0.9 m and so hold to a few units in the last place of the
// momenta's scale, which for unit velocities is 1.0.
constexpr float closeToUnit = 4 * std::numeric_limits<float>::epsilon();

// The defaults describe a movable ball, so a case names only what differs: a third value of 0
// makes the body fixed, and a fourth replaces the mass.
struct BodySetup {
    Vec2 pos, vel;
    std::int32_t movable = 1;
    float mass = ballMass;
};

// With a radius of 7 for every body, two of them touch at a distance of 14, hence the many pairs
// at x = 100 and x = 114.
Body makeBody(const BodySetup& setup) {
    Body body{};
    body.kind = Circle;
    body.movable = setup.movable;
    body.mass = setup.mass;
    body.x = setup.pos.x;
    body.y = setup.pos.y;
    body.vx = setup.vel.x;
    body.vy = setup.vel.y;
    body.radius = 7;
    return body;
}

// Expected velocity, or none where the body must not be written at all.
void expectVelocity(const Body& body, const BodySetup& before, const std::optional<Vec2>& after) {
    // An expected velocity equal to the starting one still allows rounding, as for coincident
    // positions. An empty one is stricter and demands the very same bits.
    if (after) {
        EXPECT_NEAR(body.vx, after->x, closeToUnit);
        EXPECT_NEAR(body.vy, after->y, closeToUnit);
    } else {
        EXPECT_TRUE(sameBits(body.vx, before.vel.x) && sameBits(body.vy, before.vel.y))
            << "written: (" << body.vx << ", " << body.vy << ")";
    }
    // Positions are compared exactly in both branches, because the exchange may change velocities
    // only.
    EXPECT_EQ(body.x, before.pos.x);
    EXPECT_EQ(body.y, before.pos.y);
}

using ExchangeNormalMomentum = WorldTest;

TEST_F(ExchangeNormalMomentum, WorkedExamples) {
    struct Case {
        const char* name;
        float elasticity;
        BodySetup a, b;
        std::optional<Vec2> aAfter, bAfter;
    };
    // Each movable body hands the fraction e, the elasticity, of its normal momentum to the other
    // and keeps the rest. With equal masses and e = 0.9, normal velocities 1 and -1 give the first
    // 0.1 - 0.9 = -0.8. Against a fixed body the normal part is multiplied by 1 - 2e, so 1 becomes
    // -0.8. In the oblique fixed case (1, 0) splits into a normal part (0.5, 0.5) and a tangential
    // part (0.5, -0.5); the normal part becomes (-0.4, -0.4), and the sum is (0.1, -0.9). Bodies
    // moving apart are treated alike.
    const std::vector<Case> cases = {
        {"head-on, other at rest",
         0.9f,
         {{100, 100}, {1, 0}},
         {{114, 100}, {0, 0}},
         Vec2{0.1f, 0},
         Vec2{0.9f, 0}},
        {"oblique, other at rest",
         0.9f,
         {{100, 100}, {1, 0}},
         {{110, 110}, {0, 0}},
         Vec2{0.55f, -0.45f},
         Vec2{0.45f, 0.45f}},
        {"head-on, both moving",
         0.9f,
         {{100, 100}, {1, 0}},
         {{114, 100}, {-1, 0}},
         Vec2{-0.8f, 0},
         Vec2{0.8f, 0}},
        {"moving apart still exchange",
         0.9f,
         {{100, 100}, {-1, 0}},
         {{114, 100}, {0, 0}},
         Vec2{-0.1f, 0},
         Vec2{-0.9f, 0}},
        {"fixed second, tangential part kept",
         0.9f,
         {{100, 100}, {1, 0.5f}},
         {{114, 100}, {0, 0}, 0},
         Vec2{-0.8f, 0.5f},
         std::nullopt},
        {"fixed second, oblique",
         0.9f,
         {{100, 100}, {1, 0}},
         {{110, 110}, {0, 0}, 0},
         Vec2{0.1f, -0.9f},
         std::nullopt},
        {"fixed first",
         0.9f,
         {{100, 100}, {0, 0}, 0},
         {{114, 100}, {-1, 0}},
         std::nullopt,
         Vec2{0.8f, 0}},
        {"both fixed",
         0.9f,
         {{100, 100}, {0.3f, 0.2f}, 0},
         {{114, 100}, {-1, 0.7f}, 0},
         std::nullopt,
         std::nullopt},
        {"coincident positions keep velocities",
         0.9f,
         {{100, 100}, {1, 0.5f}},
         {{100, 100}, {-0.25f, 2}},
         Vec2{1, 0.5f},
         Vec2{-0.25f, 2}},
        {"full elasticity swaps",
         1.0f,
         {{100, 100}, {1, 0}},
         {{114, 100}, {0, 0}},
         Vec2{0, 0},
         Vec2{1, 0}},
        {"full elasticity mirror",
         1.0f,
         {{100, 100}, {1, 0.5f}},
         {{114, 100}, {0, 0}, 0},
         Vec2{-1, 0.5f},
         std::nullopt},
        {"half elasticity moves on together",
         0.5f,
         {{100, 100}, {1, 0}},
         {{114, 100}, {0, 0}},
         Vec2{0.5f, 0},
         Vec2{0.5f, 0}},
        {"half elasticity mirror stops the normal part",
         0.5f,
         {{100, 100}, {1, 0.5f}},
         {{114, 100}, {0, 0}, 0},
         Vec2{0, 0.5f},
         std::nullopt},
        // A movable body of mass 0 has no velocity for any momentum: it keeps its own, and
        // hands on no momentum.
        {"movable first of mass 0",
         0.9f,
         {{100, 100}, {1, 0}, 1, 0.0f},
         {{114, 100}, {0, 0}},
         std::nullopt,
         Vec2{0, 0}},
        {"movable second of mass 0",
         0.9f,
         {{100, 100}, {1, 0}},
         {{114, 100}, {-1, 0}, 1, 0.0f},
         Vec2{0.1f, 0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worldParams.elasticity = c.elasticity;
        // The bodies are built afresh from the setups, which stay unchanged and so can serve as
        // the state before the call.
        Body a = makeBody(c.a);
        Body b = makeBody(c.b);
        exchangeNormalMomentum(a, b);
        expectVelocity(a, c.a, c.aAfter);
        expectVelocity(b, c.b, c.bAfter);
    }
}

// A fixed body is a mirror: its own mass and velocity play no part.
TEST_F(ExchangeNormalMomentum, FixedSecondBodysMassAndVelocityDoNotMatter) {
    worldParams.elasticity = 0.9f;
    const BodySetup ball{{100, 100}, {1, 0.5f}};
    // The mirrors share one position, so the normal is the same for all of them and only mass and
    // velocity vary. A mass of 0 must not matter either, since a fixed body's mass takes no part.
    const std::vector<BodySetup> mirrors = {
        {{110, 113}, {0, 0}, 0},
        {{110, 113}, {0, 0}, 0, 0.0f},
        {{110, 113}, {5, -3}, 0},
        {{110, 113}, {5, -3}, 0, 1e6f},
    };
    // The run against the first mirror sets the result that the others must match bit for bit; a
    // tolerance would hide a small influence of the mirror's mass or velocity.
    Body reference = makeBody(ball);
    Body first = makeBody(mirrors[0]);
    exchangeNormalMomentum(reference, first);
    for (const BodySetup& mirror : mirrors) {
        Body a = makeBody(ball);
        Body b = makeBody(mirror);
        exchangeNormalMomentum(a, b);
        EXPECT_TRUE(sameBits(a.vx, reference.vx) && sameBits(a.vy, reference.vy));
        // The mirror must also keep its own velocity, even (5, -3), which a fixed body has but
        // does not move by.
        EXPECT_TRUE(sameBits(b.vx, mirror.vel.x) && sameBits(b.vy, mirror.vel.y));
    }
}

TEST_F(ExchangeNormalMomentum, ReadsTheElasticityAtEveryCall) {
    Body a = makeBody({{100, 100}, {1, 0}});
    Body b = makeBody({{114, 100}, {0, 0}, 0});
    worldParams.elasticity = 1.0f;
    exchangeNormalMomentum(a, b);
    EXPECT_NEAR(a.vx, -1.0f, closeToUnit);
    // The second call starts from the -1 left by the first. At 0.5 the factor 1 - 2e is 0 and the
    // ball stops, while an elasticity kept from the first call would send it back to 1.
    worldParams.elasticity = 0.5f;
    exchangeNormalMomentum(a, b);
    EXPECT_NEAR(a.vx, 0.0f, closeToUnit);
}

TEST(MoveBy, MovesAlongTheVelocityUnlessTheTimeIsNotFinite) {
    struct Case {
        float s;
        Vec2 pos;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // From (10, 20) with velocity (2, -2), a time of 0.5 adds (1, -1), and -2 steps backwards to
    // (6, 24). For an infinite or NaN time the body must stay put, since the product would spoil
    // its position for good. The finite results are exact in float, so they are compared without
    // tolerance.
    const std::vector<Case> cases = {
        {0.5f, {11, 19}}, {-2, {6, 24}},    {0, {10, 20}},
        {inf, {10, 20}},  {-inf, {10, 20}}, {std::numeric_limits<float>::quiet_NaN(), {10, 20}},
    };
    for (const Case& c : cases) {
        Body body = makeBody({{10, 20}, {2, -2}});
        moveBy(body, c.s);
        EXPECT_EQ(body.x, c.pos.x) << c.s;
        EXPECT_EQ(body.y, c.pos.y) << c.s;
        EXPECT_EQ(body.vx, 2);
        EXPECT_EQ(body.vy, -2);
    }
}

}  // namespace
}  // namespace talvero
