#include "testing/world.h"

#include <cstring>

namespace talvero {

World::World() : moving_(createBodyList(heap_)), fixed_(createBodyList(heap_)) {}

std::optional<std::string> firstDifference(const World& a, const World& b) {
    const auto compare = [](const BodyList& x, const BodyList& y,
                            const char* name) -> std::optional<std::string> {
        const BodyNode* p = x.first;
        const BodyNode* q = y.first;
        for (int index = 0; p || q; ++index, p = p->next, q = q->next) {
            if (!p || !q) return std::string(name) + ": lengths differ";
            if (std::memcmp(&p->body, &q->body, sizeof(Body)) != 0) {
                return std::string(name) + " body " + std::to_string(index) + " differs: x " +
                       std::to_string(p->body.x) + " vs " + std::to_string(q->body.x) + ", y " +
                       std::to_string(p->body.y) + " vs " + std::to_string(q->body.y) + ", vx " +
                       std::to_string(p->body.vx) + " vs " + std::to_string(q->body.vx) + ", vy " +
                       std::to_string(p->body.vy) + " vs " + std::to_string(q->body.vy);
            }
        }
        return std::nullopt;
    };
    if (auto d = compare(a.moving_, b.moving_, "moving")) return d;
    return compare(a.fixed_, b.fixed_, "fixed");
}

std::vector<Body> captureMoving() {
    std::vector<Body> bodies;
    for (const BodyNode* node = movingBodies.first; node; node = node->next) {
        bodies.push_back(node->body);
    }
    return bodies;
}

void restoreMoving(const std::vector<Body>& bodies) {
    auto source = bodies.begin();
    for (BodyNode* node = movingBodies.first; node && source != bodies.end(); node = node->next) {
        node->body = *source++;
    }
}

}  // namespace talvero
