// Body records, the two body lists and the world parameters.
//
// Every simulated object is one Body, owned by a node of either movingBodies or fixedBodies.
// The physics and the drawing reach bodies only by walking these lists with their cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "physics/arena.h"
#include "physics/float_mode.h"

namespace talvero {

struct Vec2 {
    float x;
    float y;
};

// Points start + t * delta for 0 <= t <= 1.
struct SegmentShape {
    Vec2 start;
    Vec2 delta;
};

struct CircleShape {
    Vec2 centre;
    float radius;
};

enum BodyKind : std::int32_t {
    Circle = 1,
    Segment = 2,
};

// A circle keeps its centre in (x, y); a segment keeps its end point there and its start and
// delta in (startX, startY, dx, dy). Any other kind has no shape: its shape fields stay 0.
struct Body {
    std::int32_t kind;
    std::int32_t movable;  // 1: in movingBodies, 0: in fixedBodies
    float mass;
    float vx;
    float vy;
    float angle;
    float spin;
    float x;
    float y;
    float radius;
    float startX;
    float startY;
    float dx;
    float dy;
};

// (x, y, radius) lies exactly like a CircleShape and (startX, startY, dx, dy) exactly like a
// SegmentShape, so the queries see a body's own fields in their order.
static_assert(std::is_standard_layout_v<Body> && std::is_standard_layout_v<CircleShape> &&
              std::is_standard_layout_v<SegmentShape>);
static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(CircleShape) == 3 * sizeof(float) &&
              sizeof(SegmentShape) == 4 * sizeof(float));
static_assert(offsetof(Body, y) == offsetof(Body, x) + offsetof(CircleShape, centre.y) &&
              offsetof(Body, radius) == offsetof(Body, x) + offsetof(CircleShape, radius));
static_assert(offsetof(Body, startY) == offsetof(Body, startX) + offsetof(SegmentShape, start.y) &&
              offsetof(Body, dx) == offsetof(Body, startX) + offsetof(SegmentShape, delta.x) &&
              offsetof(Body, dy) == offsetof(Body, startX) + offsetof(SegmentShape, delta.y));

// The shape field groups, read as the shape types. They are copies: every query reads its
// shapes and writes only its own outputs, so a copy sees exactly what the fields hold.
inline CircleShape circleShape(const Body& b) {
    return {{b.x, b.y}, b.radius};
}
inline SegmentShape segmentShape(const Body& b) {
    return {{b.startX, b.startY}, {b.dx, b.dy}};
}

struct BodyNode {
    BodyNode* next;
    BodyNode* previous;
    Body body;
};

// A doubly linked list with one cursor. current == nullptr means the cursor stands before the
// first node. Nodes come from the list's heap and are never freed one by one: the heap releases
// them as a whole.
struct BodyList {
    BodyNode* first = nullptr;
    BodyNode* last = nullptr;
    BodyNode* current = nullptr;
    Arena* heap = nullptr;
};

BodyList createBodyList(Arena& heap);

// Inserts a zeroed body right after the cursor (at the head when the cursor is none) and makes
// it the cursor.
Body& append(BodyList& list);
void reset(BodyList& list);
// Moves the cursor on and returns its body; at the end returns nullptr and stays on the last node.
Body* advance(BodyList& list);
void setCurrent(BodyList& list, BodyNode* node);

struct WorldParams {
    float timeStep;
    float gravityX;
    float gravityY;
    float elasticity;
};

extern BodyList movingBodies;
extern BodyList fixedBodies;
extern WorldParams worldParams;

// kind, movable (0 or 1), then for a Circle: centre x, centre y, radius, ignored;
// for a Segment: start x, start y, delta x, delta y.
Body& createBody(std::int32_t kind, std::int32_t movable, std::int32_t a, std::int32_t b,
                 std::int32_t c, std::int32_t d);

}  // namespace talvero
