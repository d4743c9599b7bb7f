// Two copies of one world, each with its own heap and lists, stepped by two different step
// functions and compared body by body, bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>

#include "physics/body.h"

namespace talvero {

struct World {
    std::pmr::monotonic_buffer_resource heap{1 << 16};
    BodyList moving = createBodyList(heap);
    BodyList fixed = createBodyList(heap);
    WorldParams params{};

    // Makes this world the global one for the duration of `work`, then takes its lists back.
    template <class Work>
    void enter(Work&& work) {
        movingBodies = moving;
        fixedBodies = fixed;
        worldParams = params;
        work();
        moving = movingBodies;
        fixed = fixedBodies;
        params = worldParams;
        movingBodies = {};
        fixedBodies = {};
    }
};

// The first difference between the two worlds' lists, as text; nullopt when they are equal in
// every byte of every body.
inline std::optional<std::string> firstDifference(const World& a, const World& b) {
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
    if (auto d = compare(a.moving, b.moving, "moving")) return d;
    return compare(a.fixed, b.fixed, "fixed");
}

}  // namespace talvero
