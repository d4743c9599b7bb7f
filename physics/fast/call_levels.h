// Several passes of the anchored walk's call sequence made at once, in levels.
//
// A call reads and writes its two circles only (a fixed body is never written), so calls on
// different circles can be made in either order. A call's level is one more than the levels of
// the calls before it, in the passes' order, on either of its circles: the calls of one level
// share no circle, and every circle meets its calls in the passes' order. Made level by level,
// every call finds its circles exactly as it would in order, and the results are the same bits.
// Passes made after one that changed nothing change nothing either, so all of them are made.
//
// What this buys is the tests before the calls. In order, each test waits for the call just
// before it on the same circle, and a test whose outcome the processor guessed wrong throws away
// everything after it. Within a level no test depends on another call of the level: all of them
// are made first, without branches, and then the calls they found, each on its own circles,
// four at a time where the processor has vectors (fast/pair_contacts_x4.h).
//
// The drift limits hold as they do for the walk in order: after every call both circles are
// checked against their anchors. A circle at its limit would have to be anchored again at that
// very call, with the lists changed under the calls after it, which levels cannot follow: every
// circle is then put back as it was before the first call, and the passes are made in order.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/body.h"

namespace talvero::fast {

// One call of the anchored walk's sequence: circle `circle` against later circle `other`, or
// against fixed body -1 - other when that is below 0. With each, the anchors and squared drift
// limits of both circles (of the first only for a fixed body), which stay as they are for as
// long as the sequence does.
struct SequenceCall {
    Body* a;
    Body* b;
    float limit;  // of a pair: overlapLimit of the radius sum
    std::int32_t circle;
    std::int32_t other;
    Vec2 anchorA, anchorB;
    float driftSquaredA, driftSquaredB;
};

// Whether two calls are on the same bodies, whatever their anchors; and whether two sequences
// make the same calls in the same order: levels made from one then serve the other.
inline bool sameCall(const SequenceCall& one, const SequenceCall& other) {
    return one.circle == other.circle && one.other == other.other;
}
bool sameCalls(const std::vector<SequenceCall>& one, const std::vector<SequenceCall>& other);

class CallLevels {
  public:
    // Where each level's calls begin among the calls, and where its fixed-body calls begin, after
    // its pair calls.
    struct Level {
        std::uint32_t begin, fixed;
    };

    // The levels of `passes` passes of `sequence`, on circles 0 to circles - 1: of all of them
    // at once where they are short, else of fewer, run again for the next ones.
    void make(const std::vector<SequenceCall>& sequence, std::size_t circles, int passes);
    // How many passes the levels were made for; 0 when there are none.
    int passes() const { return passes_; }
    // How many times the levels are run to make those passes, a divisor of them.
    int runs() const { return runs_; }
    void forget() { passes_ = 0; }
    // Makes the calls, `sequence` being the one the levels were made from and `circles` the
    // bodies of its circles. False, with every circle back as it was, when a call leaves a
    // circle as far from its anchor as its drift limit.
    bool run(const std::vector<SequenceCall>& sequence, const std::vector<Body*>& circles);

    // The calls of one run, level after level, call(k) being the index in the sequence of the
    // k-th, and the levels, the last entry ending the last level.
    std::size_t calls() const { return calls_.size(); }
    std::uint32_t call(std::size_t k) const { return calls_[k].call; }
    const std::vector<Level>& levels() const { return levels_; }
    // Counts the levels made, so that what is made from them can tell when they change.
    std::uint64_t made() const { return made_; }

    // The parts of run(), for runs of the same levels shared out among threads
    // (fast/level_schedule.h).

    // Each call with what its test reads, side by side in the levels' order.
    struct Planned {
        Body* a;
        Body* b;
        float limit;
        std::uint32_t call;
    };
    const std::vector<Planned>& planned() const { return calls_; }
    // The circles of each call, side by side with planned(): `other` as in the sequence.
    struct Ends {
        std::int32_t circle, other;
    };
    const std::vector<Ends>& ends() const { return ends_; }
    // The calls and their circles, to be rearranged within each level's pair calls and within
    // its fixed-body calls only. The calls of a level share no circle, so their order within it
    // changes no result.
    struct Rearrangeable {
        Planned* planned;
        Ends* ends;
    };
    Rearrangeable rearrangeable() { return {calls_.data(), ends_.data()}; }
    // Bodies for the lanes of four contacts at once that no call fills: what is computed on
    // them is thrown away. Each thread needs its own.
    struct SpareLanes {
        Body bodies[4][2] = {};
    };
    // The motion of circles begin to end - 1, kept by save and restored by putBack, once there
    // is room for that many circles.
    void makeRoom(std::size_t circles) { saved_.resize(circles); }
    void save(const std::vector<Body*>& circles, std::size_t begin, std::size_t end);
    void putBack(const std::vector<Body*>& circles, std::size_t begin, std::size_t end) const;
    // The same for the circles listed in `which`.
    void save(const std::vector<Body*>& circles, const std::vector<std::uint32_t>& which);
    void putBack(const std::vector<Body*>& circles, const std::vector<std::uint32_t>& which) const;
    // The tests of `count` calls (at most 64) of one level, bit k set when the k-th finds its
    // contact: the pairs' overlap test, the walls' own first test.
    static std::uint64_t overlapping(const Planned* chunk, std::uint32_t count);
    static std::uint64_t crossing(const Planned* chunk, std::uint32_t count);
    // The calls whose bits are set; false as soon as one leaves a circle at its drift limit.
    static bool callPairs(const std::vector<SequenceCall>& sequence, const Planned* chunk,
                          std::uint64_t found, SpareLanes& spare);
    static bool callFixed(const std::vector<SequenceCall>& sequence, const Planned* chunk,
                          std::uint64_t found);

  private:
    bool runOnce(const std::vector<SequenceCall>& sequence);

    struct SavedMotion {
        float x, y, vx, vy;
    };

    void saveOne(const std::vector<Body*>& circles, std::size_t i) {
        const Body& b = *circles[i];
        saved_[i] = {b.x, b.y, b.vx, b.vy};
    }
    void putBackOne(const std::vector<Body*>& circles, std::size_t i) const {
        Body& b = *circles[i];
        b.x = saved_[i].x;
        b.y = saved_[i].y;
        b.vx = saved_[i].vx;
        b.vy = saved_[i].vy;
    }

    std::vector<Planned> calls_;
    std::vector<Ends> ends_;
    std::vector<Level> levels_;
    std::vector<SavedMotion> saved_;
    SpareLanes spare_;
    int passes_ = 0;
    int runs_ = 0;
    std::uint64_t made_ = 0;
};

}  // namespace talvero::fast
