/*
 * Replays one generated world twice, once per stepping routine, and condenses the outcome into a
 * report. Both copies are built from the same description, and each round applies the due events,
 * steps both copies, then compares them. The walk choice and drift limits are set outside either
 * world, so they are put back before returning.
 */
#include "tests/physics/fuzz/differential.h"

#include <cstring>
#include <vector>

#include "physics/bits.h"
#include "physics/step.h"
#include "testing/world.h"

namespace talvero {

namespace {

FastStepCounts since(const FastStepCounts& before, const FastStepCounts& after) {
    return {after.steps - before.steps, after.presentCellSteps - before.presentCellSteps,
            after.levelledSteps - before.levelledSteps, after.looseSteps - before.looseSteps,
            after.builds - before.builds};
}

// Hashes field by field through canonicalBits, so NaN payloads cannot alter the result. Shifting
// takes each value's low byte first whatever the machine's byte order.
std::uint64_t hashOf(const std::vector<Body>& bodies) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const Body& b : bodies) {
        for (const float value : {b.mass, b.vx, b.vy, b.angle, b.spin, b.x, b.y, b.radius, b.startX,
                                  b.startY, b.dx, b.dy}) {
            const std::uint32_t bits = canonicalBits(value);
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (bits >> shift) & 0xffu;
                hash *= 0x100000001b3u;
            }
        }
    }
    return hash;
}

// The size test comes first so that memcmp never reads past the shorter vector.
bool sameBytes(const std::vector<Body>& a, const std::vector<Body>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Body)) == 0;
}

}  // namespace

CaseReport compareWalks(const RandomWorld& world) {
    CaseReport report;
    World reference, fast;
    reference.enter([&] { buildRandomWorld(world); });
    fast.enter([&] { buildRandomWorld(world); });
    setDriftLimits(world.smallestDrift, world.largestDrift);
    setCandidateWalk(world.walk);
    const FastStepCounts before = fastStepCounts();
    auto event = world.events.begin();
    for (int step = 1; step <= world.steps; ++step) {
        // Relies on events being ordered by afterStep, since the loop stops at the first one not
        // yet due. An event with afterStep 0 runs before step 1, one with afterStep 3 before step
        // 4.
        for (; event != world.events.end() && event->afterStep < step; ++event) {
            if (event->kind == WorldEvent::Walk) {
                setCandidateWalk(event->walk);
            } else if (event->kind == WorldEvent::DriftLimits) {
                setDriftLimits(event->smallest, event->largest);
            } else {
                reference.enter([&] { applyWorldEvent(*event); });
                fast.enter([&] { applyWorldEvent(*event); });
            }
        }
        std::vector<Body> referenceBodies, fastBodies;
        reference.enter([&] {
            stepWorldReference();
            referenceBodies = captureMoving();
        });
        fast.enter([&] {
            stepWorldFast();
            fastBodies = captureMoving();
        });
        report.steps = step;
        if (auto difference = firstDifference(reference, fast)) {
            report.same = false;
            report.difference = "after step " + std::to_string(step) + ": " + *difference;
            break;
        }
        // Reached only when firstDifference found nothing, so differing NaN bits are counted here
        // without failing the case.
        if (!sameBytes(referenceBodies, fastBodies)) ++report.nanSignSteps;
        // A run that stops early leaves finalHash at 0.
        if (step == world.steps) report.finalHash = hashOf(fastBodies);
    }
    report.counts = since(before, fastStepCounts());
    // Checked only if the worlds agreed, so an earlier difference keeps its message. Three steps
    // allow three builds; a fourth fails.
    if (report.same && report.counts.builds > static_cast<std::uint64_t>(report.steps)) {
        report.same = false;
        report.difference = "the fast step built its lists " +
                            std::to_string(report.counts.builds) + " times in " +
                            std::to_string(report.steps) + " steps";
    }
    setDriftLimits(defaultSmallestDrift, defaultLargestDrift);
    setCandidateWalk(CandidateWalk::Automatic);
    return report;
}

}  // namespace talvero
