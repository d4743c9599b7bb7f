/*
 * Holds the simulated bodies in two lists and builds new ones. createBody picks the list by
 * movable and fills in the node that append takes from the list's heap. The cursor belongs to the
 * list, so appending moves it too, and a walk sees every body only if it starts after a reset.
 */
#include "physics/body.h"

#include <new>
#include <numbers>

namespace talvero {

BodyList movingBodies;
BodyList fixedBodies;
WorldParams worldParams;

BodyList createBodyList(Arena& heap) {
    BodyList list;
    list.heap = &heap;
    return list;
}

Body& append(BodyList& list) {
    void* memory = list.heap->allocate(sizeof(BodyNode), alignof(BodyNode));
    // The braces zero the node, so the fields createBody leaves alone, such as angle and spin, are
    // 0.
    auto* node = new (memory) BodyNode{};
    BodyNode* before = list.current;
    // With nodes A, B and the cursor on A, the new node lands between them; repeated calls keep
    // creation order.
    BodyNode* after = before ? before->next : list.first;
    node->previous = before;
    node->next = after;
    (before ? before->next : list.first) = node;
    (after ? after->previous : list.last) = node;
    list.current = node;
    return node->body;
}

void reset(BodyList& list) {
    list.current = nullptr;
}

Body* advance(BodyList& list) {
    if (!list.current) {
        list.current = list.first;
        return list.first ? &list.first->body : nullptr;
    }
    // The cursor stays put, so an append after a full walk adds at the end.
    if (!list.current->next) return nullptr;
    list.current = list.current->next;
    return &list.current->body;
}

void setCurrent(BodyList& list, BodyNode* node) {
    list.current = node;
}

Body& createBody(std::int32_t kind, std::int32_t movable, std::int32_t a, std::int32_t b,
                 std::int32_t c, std::int32_t d) {
    Body& body = append(movable == 0 ? fixedBodies : movingBodies);
    body.kind = kind;
    body.movable = movable;
    // The square is formed on 64 bits: for every radius whose square fits 32 bits this is the
    // same integer, and beyond that it stays defined.
    const std::int64_t square = std::int64_t{c} * c;
    body.mass = static_cast<float>(square) * std::numbers::pi_v<float>;
    body.vx = 0.0f;
    body.vy = 0.0f;
    if (kind == Circle) {
        body.x = static_cast<float>(a);
        body.y = static_cast<float>(b);
        body.radius = static_cast<float>(c);
    } else if (kind == Segment) {
        // Summed on 64 bits, as a + c may not fit 32.
        body.x = static_cast<float>(std::int64_t{a} + c);
        body.y = static_cast<float>(std::int64_t{b} + d);
        body.radius = 0.0f;
        body.startX = static_cast<float>(a);
        body.startY = static_cast<float>(b);
        body.dx = static_cast<float>(c);
        body.dy = static_cast<float>(d);
    }
    return body;
}

}  // namespace talvero
