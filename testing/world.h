// Worlds of their own for tests and benchmarks: an arena with both body lists on it and the
// parameters, made the global world while they are used (the scenes to fill them with are in
// common/scene.h); and the moving bodies captured and restored, to run a phase again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/scene.h"
#include "physics/arena.h"
#include "physics/body.h"

namespace talvero {

// A fresh, empty world that is the global one for as long as it lives: both lists on an arena
// of its own, the parameters zeroed. Everything goes with the arena at the end.
class ScopedWorld {
  public:
    ScopedWorld() {
        movingBodies = createBodyList(heap);
        fixedBodies = createBodyList(heap);
        worldParams = {};
    }
    ~ScopedWorld() {
        movingBodies = {};
        fixedBodies = {};
    }
    ScopedWorld(const ScopedWorld&) = delete;
    ScopedWorld& operator=(const ScopedWorld&) = delete;

    Arena heap;
};

// A world kept aside, to be made the global one for a while: two of them stepped by different
// steps are compared body by body.
class World {
  public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Makes this world the global one for the duration of `work`, then takes its lists back.
    template <class Work>
    void enter(Work&& work) {
        movingBodies = moving_;
        fixedBodies = fixed_;
        worldParams = params_;
        work();
        moving_ = movingBodies;
        fixed_ = fixedBodies;
        params_ = worldParams;
        movingBodies = {};
        fixedBodies = {};
    }

    // The first difference between the two worlds' lists, as text; nullopt when every field of
    // every body is the same, bit for bit, any NaN equal to any NaN (canonicalBits).
    friend std::optional<std::string> firstDifference(const World& a, const World& b);

  private:
    Arena heap_{1 << 16};
    BodyList moving_;
    BodyList fixed_;
    WorldParams params_{};
};

// A pile of `circles` balls of radius 7 at rest, `spacing` apart in rows and columns (below
// 14, neighbours overlap; at 2, each overlaps some 150 others), centred on x = 2^23 where the
// fast step's grids end: contacts push circles out across that bound all the time. No
// gravity. Both lists must exist and be empty.
void buildPileAcrossTheGridBound(int circles, int spacing);

// The moving bodies' records, in list order.
std::vector<Body> captureMoving();
// Writes records taken by captureMoving back into the same list.
void restoreMoving(const std::vector<Body>& bodies);

}  // namespace talvero
