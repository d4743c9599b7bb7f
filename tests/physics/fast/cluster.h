// A pressed cluster of moving circles on a floor and the call sequence the anchored walk makes
// on it: for the tests of the passes made in levels, on one thread and on several.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/fast/call_levels.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
#include "testing/world.h"

namespace talvero::fast {

// Rows of circles of radius 5, each pressed into its neighbours and moving, above a floor that
// the lowest row sinks into, so that calls find contacts and chains of them run through every
// circle. Each circle's calls are the floor, then every later circle near enough to touch, as
// the walk lists them.
struct Cluster {
    ScopedWorld world;
    std::vector<Body> bodies;  // the circles, then the floor
    std::vector<Body*> circles;
    std::vector<SequenceCall> sequence;

    Cluster(int rows, int columns, float driftSquared) {
        worldParams.elasticity = 0.75f;
        const auto count = static_cast<std::size_t>(rows * columns);
        bodies.resize(count + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const auto row = static_cast<float>(i / static_cast<std::size_t>(columns));
            const auto column = static_cast<float>(i % static_cast<std::size_t>(columns));
            Body& b = bodies[i];
            b.kind = Circle;
            b.movable = 1;
            b.mass = 1.0f + static_cast<float>(i % 3);
            b.x = 100.0f + 9.5f * column + 4.5f * static_cast<float>(static_cast<int>(row) % 2);
            b.y = 200.0f - 9.0f * row;
            b.vx = 0.25f * static_cast<float>(i % 2) - 0.1f;
            b.vy = 0.5f;
            b.radius = 5.0f;
            circles.push_back(&b);
        }
        Body& floor = bodies[count];
        floor.kind = Segment;
        floor.startX = 50.0f;
        floor.startY = 204.0f;
        floor.dx = 10.0f * static_cast<float>(columns) + 100.0f;
        for (std::size_t i = 0; i < count; ++i) {
            Body& a = *circles[i];
            const Vec2 anchorA{a.x, a.y};
            const auto self = static_cast<std::int32_t>(i);
            sequence.push_back({&a, &floor, 0.0f, self, -1, anchorA, {}, driftSquared, 0.0f});
            for (std::size_t j = i + 1; j < count; ++j) {
                Body& b = *circles[j];
                const float dx = a.x - b.x;
                const float dy = a.y - b.y;
                if (dx * dx + dy * dy > 12.0f * 12.0f) continue;
                sequence.push_back({&a, &b, overlapLimit(a.radius + b.radius), self,
                                    static_cast<std::int32_t>(j), anchorA, Vec2{b.x, b.y},
                                    driftSquared, driftSquared});
            }
        }
    }

    // The passes in order, as the walk makes them.
    void inOrder(int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            for (const SequenceCall& call : sequence) {
                if (call.other >= 0) {
                    collidePairWithin(*call.a, *call.b, call.limit);
                } else if (!wallLineMisses(*call.b, *call.a)) {
                    collideFixed(*call.a, *call.b);
                }
            }
        }
    }
};

inline bool sameBodies(const std::vector<Body>& a, const std::vector<Body>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(Body)) == 0;
}

}  // namespace talvero::fast
