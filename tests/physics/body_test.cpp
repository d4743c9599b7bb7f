/*
 * Exercises the body lists, the creation of bodies and the shapes read from them. A list has a
 * single cursor: reset puts it before the first node, advance steps it and returns the body there,
 * and append inserts after it. Nested walks therefore have to save and restore it. createBody
 * turns four integers into the fields of a body, by kind, and places it in the moving or the fixed
 * list.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "testing/world_fixture.h"

namespace talvero {
namespace {

using BodyListTest = WorldTest;

// Uses the list's own cursor, so a walk in progress is lost. Afterwards the cursor rests on the
// last node, because the advance that returns null does not move it.
std::vector<float> fullWalk(BodyList& list) {
    std::vector<float> xs;
    reset(list);
    while (Body* body = advance(list))
        xs.push_back(body->x);
    return xs;
}

TEST_F(BodyListTest, EmptyListAdvancesToNothing) {
    EXPECT_EQ(advance(movingBodies), nullptr);
    EXPECT_EQ(advance(movingBodies), nullptr);
    EXPECT_EQ(movingBodies.current, nullptr);
}

TEST_F(BodyListTest, FullWalkFollowsCreationOrderAndStopsOnTheLastNode) {
    for (int i = 1; i <= 4; ++i)
        createBody(Circle, 1, i, 0, 7, 0);
    EXPECT_EQ(fullWalk(movingBodies), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(movingBodies.current, movingBodies.last);
    // Advancing at the end can be repeated: it neither wraps round nor clears the cursor, so a
    // later append still goes at the end.
    EXPECT_EQ(advance(movingBodies), nullptr);
    EXPECT_EQ(advance(movingBodies), nullptr);
    EXPECT_EQ(movingBodies.current, movingBodies.last);
}

// append also moves the cursor to the new node, so 3 lands after 1. With the cursor set back to 1,
// the next append gives 1, 2, 3; after reset there is no current node, and 0 goes in front.
TEST_F(BodyListTest, AppendInsertsAfterTheCursor) {
    append(movingBodies).x = 1;
    append(movingBodies).x = 3;
    setCurrent(movingBodies, movingBodies.first);
    append(movingBodies).x = 2;
    reset(movingBodies);
    append(movingBodies).x = 0;
    EXPECT_EQ(fullWalk(movingBodies), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(movingBodies.first->previous, nullptr);
    EXPECT_EQ(movingBodies.last->next, nullptr);
    // Inserting 2 between 1 and 3 must also mend the link back from 3, which a forward walk would
    // not notice.
    EXPECT_EQ(movingBodies.last->previous->body.x, 2);
}

// The pattern the contact passes use: for every body, walk the ones after it, then put the
// cursor back so the outer walk goes on.
TEST_F(BodyListTest, WalkOfTheRestVisitsEachLaterBodyOnce) {
    for (int i = 0; i < 4; ++i)
        createBody(Circle, 1, i, 0, 7, 0);
    std::vector<std::pair<float, float>> pairs;
    reset(movingBodies);
    while (Body* a = advance(movingBodies)) {
        BodyNode* node = movingBodies.current;
        while (Body* c = advance(movingBodies))
            pairs.emplace_back(a->x, c->x);
        // The inner walk leaves the cursor on the last node. Without this line the outer walk
        // would end after its first body, with three pairs instead of six.
        setCurrent(movingBodies, node);
    }
    const std::vector<std::pair<float, float>> expected = {{0, 1}, {0, 2}, {0, 3},
                                                           {1, 2}, {1, 3}, {2, 3}};
    EXPECT_EQ(pairs, expected);
}

TEST_F(BodyListTest, CreateBodyFillsTheFieldsOfEachKind) {
    struct Case {
        std::int32_t kind, movable, a, b, c, d;
        Body expected;
        const BodyList* list;
    };
    const float pi = std::numbers::pi_v<float>;
    // Mass is pi times the square of c for each kind here, so the segment's -480 gives 230400 pi.
    // A segment starts at (a, b) with offset (c, d), and its x and y hold the far end: 980 - 480 =
    // 500 and 500 + 190 = 690. Kind 3 gets a mass but no geometry. 65536 squared is 2^32, too
    // large for a 32-bit integer but exact as a float.
    const Case cases[] = {
        {Circle,
         1,
         600,
         -150,
         7,
         0,
         {Circle, 1, 49 * pi, 0, 0, 0, 0, 600, -150, 7, 0, 0, 0, 0},
         &movingBodies},
        {Segment,
         0,
         980,
         500,
         -480,
         190,
         {Segment, 0, 230400 * pi, 0, 0, 0, 0, 500, 690, 0, 980, 500, -480, 190},
         &fixedBodies},
        {3, 1, 5, 6, 7, 8, {3, 1, 49 * pi, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &movingBodies},
        // The radius is squared without overflow.
        {Circle,
         0,
         0,
         0,
         65536,
         0,
         {Circle, 0, 4294967296.0f * pi, 0, 0, 0, 0, 0, 0, 65536, 0, 0, 0, 0},
         &fixedBodies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " a " << c.a);
        Body& body = createBody(c.kind, c.movable, c.a, c.b, c.c, c.d);
        // Compares addresses: the returned reference must be the body inside the list's last node,
        // not a copy, and movable decides which list that is.
        EXPECT_EQ(&body, &c.list->last->body);
        const Body& e = c.expected;
        EXPECT_EQ(body.kind, e.kind);
        EXPECT_EQ(body.movable, e.movable);
        EXPECT_EQ(body.mass, e.mass);
        const float got[] = {body.vx,     body.vy,     body.angle,  body.spin, body.x, body.y,
                             body.radius, body.startX, body.startY, body.dx,   body.dy};
        const float want[] = {e.vx,     e.vy,     e.angle,  e.spin, e.x, e.y,
                              e.radius, e.startX, e.startY, e.dx,   e.dy};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], want[i]) << "field " << i;
    }
}

// The segment shape must come from the start and offset fields, not from x and y, which for this
// wall hold its end (60, 650).
TEST_F(BodyListTest, ShapesReadTheBodysOwnFields) {
    Body& wall = createBody(Segment, 0, 10, 570, 50, 80);
    const SegmentShape s = segmentShape(wall);
    EXPECT_EQ(s.start.x, 10);
    EXPECT_EQ(s.start.y, 570);
    EXPECT_EQ(s.delta.x, 50);
    EXPECT_EQ(s.delta.y, 80);
    Body& ball = createBody(Circle, 1, 600, -150, 7, 0);
    const CircleShape c = circleShape(ball);
    EXPECT_EQ(c.centre.x, 600);
    EXPECT_EQ(c.centre.y, -150);
    EXPECT_EQ(c.radius, 7);
}

}  // namespace
}  // namespace talvero
