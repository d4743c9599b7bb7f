/*
 * Compares two worlds body by body, fills the global world with a test pile, and copies the moving
 * bodies out and back. The comparison walks both lists of each world in step and stops at the
 * first difference, moving bodies before fixed ones. The pile and the copies work on the global
 * lists, which must therefore exist first.
 */
#include "testing/world.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "physics/bits.h"

namespace talvero {

World::World() : moving_(createBodyList(heap_)), fixed_(createBodyList(heap_)) {}

namespace {

// A body's fields by name, for comparing and describing.
struct Field {
    const char* name;
    float Body::*member;
};
// A float field missing here would go uncompared; the order decides which difference is reported
// first.
constexpr Field floatFields[] = {
    {"mass", &Body::mass},     {"vx", &Body::vx},         {"vy", &Body::vy},
    {"angle", &Body::angle},   {"spin", &Body::spin},     {"x", &Body::x},
    {"y", &Body::y},           {"radius", &Body::radius}, {"startX", &Body::startX},
    {"startY", &Body::startY}, {"dx", &Body::dx},         {"dy", &Body::dy},
};

std::string valueText(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (%08" PRIx32 ")", static_cast<double>(value),
                  bitCast<std::uint32_t>(value));
    return text;
}

// The first field in which two bodies differ, by canonicalBits; nullopt when none does.
std::optional<std::string> bodyDifference(const Body& a, const Body& b) {
    if (a.kind != b.kind || a.movable != b.movable) return std::string("kind or movable");
    for (const Field& field : floatFields) {
        if (!sameValue(a.*field.member, b.*field.member)) {
            return std::string(field.name) + " " + valueText(a.*field.member) + " vs " +
                   valueText(b.*field.member);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> firstDifference(const World& a, const World& b) {
    const auto compare = [](const BodyList& x, const BodyList& y,
                            const char* name) -> std::optional<std::string> {
        const BodyNode* p = x.first;
        const BodyNode* q = y.first;
        // Runs while either list has a node, so that a shorter list is caught by the check below,
        // before its null node is used.
        for (int index = 0; p || q; ++index, p = p->next, q = q->next) {
            if (!p || !q) return std::string(name) + ": lengths differ";
            if (auto d = bodyDifference(p->body, q->body)) {
                return std::string(name) + " body " + std::to_string(index) + " differs in " + *d;
            }
        }
        return std::nullopt;
    };
    if (auto d = compare(a.moving_, b.moving_, "moving")) return d;
    return compare(a.fixed_, b.fixed_, "fixed");
}

void buildPileAcrossTheGridBound(int circles, int spacing) {
    worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
    // Rounded up so that the rows never outnumber the columns: 10 circles at spacing 2 take 4
    // columns from x = 8388605 to 8388611, and the last, k = 9, lands at x = 8388607, y = 4.
    const int columns = static_cast<int>(std::ceil(std::sqrt(circles)));
    const int left = 8388608 - spacing * (columns - 1) / 2;
    for (int k = 0; k < circles; ++k)
        createBody(Circle, 1, left + spacing * (k % columns), spacing * (k / columns), 7, 0);
}

std::vector<Body> captureMoving() {
    std::vector<Body> bodies;
    for (const BodyNode* node = movingBodies.first; node; node = node->next) {
        bodies.push_back(node->body);
    }
    return bodies;
}

// Only the body in each node is overwritten, so the links stay as they are. Matching is by
// position, and the shorter of list and records ends the copy.
void restoreMoving(const std::vector<Body>& bodies) {
    auto source = bodies.begin();
    for (BodyNode* node = movingBodies.first; node && source != bodies.end(); node = node->next) {
        node->body = *source++;
    }
}

}  // namespace talvero
