#include "physics/fast/call_levels.h"

#include <algorithm>
#include <bit>

#include "physics/fast/candidates.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/pair_contacts_x4.h"

namespace talvero::fast {

namespace {

// Levels are made within windows of at most this many calls in the passes' order, one window
// after the other (a call's earlier calls in its window are then behind it, and those of earlier
// windows are done). Calls close in that order are on circles close together, which a window
// keeps in the cache: levels across the whole of a large pile would reach all of it at every
// level. The passes of the initial scene (about 6000 calls) fit one window, where the later
// passes' first calls share levels with the earlier passes' last ones. A longer sequence has
// its windows within as few passes as fit one: those passes have the same levels every time,
// made once and run again for the next ones, at a fraction of the cost and the room.
constexpr std::size_t windowCalls = 8192;

}  // namespace

bool sameCalls(const std::vector<SequenceCall>& one, const std::vector<SequenceCall>& other) {
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), sameCall);
}

void CallLevels::make(const std::vector<SequenceCall>& sequence, std::size_t circles, int passes) {
    const std::size_t length = sequence.size();
    // As many passes at once as fit one window and divide the passes.
    int together = std::max(passes, 1);
    while (together > 1 &&
           (passes % together != 0 || length * static_cast<std::size_t>(together) > windowCalls))
        --together;
    runs_ = passes / together;
    const std::size_t total = length * static_cast<std::size_t>(together);
    // Windows of as many calls each, none of them a small remainder.
    const std::size_t windows = std::max<std::size_t>(1, (total + windowCalls - 1) / windowCalls);
    std::vector<std::uint32_t> order(total);
    levels_.clear();
    // Per circle, the level of its latest call and 1 + the window of that call.
    std::vector<std::uint32_t> last(circles, 0);
    std::vector<std::uint32_t> lastWindow(circles, 0);
    std::vector<std::uint32_t> slot(std::min(total, windowCalls));
    std::vector<std::uint32_t> start;
    for (std::uint32_t window = 1; window <= windows; ++window) {
        const std::size_t first = (window - 1) * total / windows;
        const std::size_t count = window * total / windows - first;
        const auto after = [&](std::size_t circle) {
            return (lastWindow[circle] == window ? last[circle] : 0) + 1;
        };
        std::uint32_t depth = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const SequenceCall& call = sequence[(first + k) % length];
            const auto a = static_cast<std::size_t>(call.circle);
            std::uint32_t level = after(a);
            if (call.other >= 0) {
                const auto b = static_cast<std::size_t>(call.other);
                level = std::max(level, after(b));
                last[b] = level;
                lastWindow[b] = window;
            }
            last[a] = level;
            lastWindow[a] = window;
            depth = std::max(depth, level);
            // Slot 2l holds the pair calls of level l, slot 2l + 1 its fixed-body calls.
            slot[k] = 2 * level + (call.other < 0 ? 1 : 0);
        }
        // Counting sort by slot, keeping the passes' order within a slot.
        start.assign(2 * static_cast<std::size_t>(depth) + 3, 0);
        for (std::size_t k = 0; k < count; ++k)
            ++start[slot[k] + 1];
        for (std::size_t s = 1; s < start.size(); ++s)
            start[s] += start[s - 1];
        const auto base = static_cast<std::uint32_t>(first);
        for (std::size_t level = 1; level <= depth; ++level)
            levels_.push_back({base + start[2 * level], base + start[2 * level + 1]});
        for (std::size_t k = 0; k < count; ++k)
            order[first + start[slot[k]]++] = static_cast<std::uint32_t>((first + k) % length);
    }
    levels_.push_back({static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(total)});
    calls_.resize(total);
    ends_.resize(total);
    for (std::size_t k = 0; k < total; ++k) {
        const SequenceCall& call = sequence[order[k]];
        calls_[k] = {call.a, call.b, call.limit, order[k]};
        ends_[k] = {call.circle, call.other};
    }
    passes_ = passes;
    ++made_;
}

namespace {

// The tests of up to this many calls go into the bits of one word, then come the calls for the
// bits set.
constexpr std::uint32_t group = 64;

// After a call: whether it left circle a (and b, for a pair) at its drift limit.
bool pairAtLimit(const SequenceCall& call) {
    return Candidates::beyond(*call.a, call.anchorA, call.driftSquaredA) ||
           Candidates::beyond(*call.b, call.anchorB, call.driftSquaredB);
}
bool fixedAtLimit(const SequenceCall& call) {
    return Candidates::beyond(*call.a, call.anchorA, call.driftSquaredA);
}

}  // namespace

bool CallLevels::run(const std::vector<SequenceCall>& sequence, const std::vector<Body*>& circles) {
    makeRoom(circles.size());
    save(circles, 0, circles.size());
    for (int r = 0; r < runs_; ++r) {
        if (!runOnce(sequence)) {
            putBack(circles, 0, circles.size());
            return false;
        }
    }
    return true;
}

bool CallLevels::runOnce(const std::vector<SequenceCall>& sequence) {
    for (std::size_t level = 0; level + 1 < levels_.size(); ++level) {
        const std::uint32_t fixed = levels_[level].fixed;
        const std::uint32_t end = levels_[level + 1].begin;
        for (std::uint32_t first = levels_[level].begin; first < fixed; first += group) {
            const std::uint32_t n = std::min(group, fixed - first);
            const std::uint64_t found = overlapping(&calls_[first], n);
            if (!callPairs(sequence, &calls_[first], found, spare_)) return false;
        }
        for (std::uint32_t first = fixed; first < end; first += group) {
            const std::uint32_t n = std::min(group, end - first);
            const std::uint64_t found = crossing(&calls_[first], n);
            if (!callFixed(sequence, &calls_[first], found)) return false;
        }
    }
    return true;
}

void CallLevels::save(const std::vector<Body*>& circles, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
        saveOne(circles, i);
}

void CallLevels::putBack(const std::vector<Body*>& circles, std::size_t begin,
                         std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i)
        putBackOne(circles, i);
}

void CallLevels::save(const std::vector<Body*>& circles, const std::vector<std::uint32_t>& which) {
    for (const std::uint32_t i : which)
        saveOne(circles, i);
}

void CallLevels::putBack(const std::vector<Body*>& circles,
                         const std::vector<std::uint32_t>& which) const {
    for (const std::uint32_t i : which)
        putBackOne(circles, i);
}

std::uint64_t CallLevels::overlapping(const Planned* chunk, std::uint32_t count) {
    std::uint64_t found = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const Planned& call = chunk[k];
        const float ex = call.a->x - call.b->x;
        const float ey = call.a->y - call.b->y;
        found |= std::uint64_t{ex * ex + ey * ey <= call.limit} << k;
    }
    return found;
}

std::uint64_t CallLevels::crossing(const Planned* chunk, std::uint32_t count) {
    std::uint64_t found = 0;
    for (std::uint32_t k = 0; k < count; ++k)
        found |= std::uint64_t{!wallLineMisses(*chunk[k].b, *chunk[k].a)} << k;
    return found;
}

#ifdef TALVERO_PAIR_CONTACTS_X4
// Four at a time: the calls of a level share no circle.
bool CallLevels::callPairs(const std::vector<SequenceCall>& sequence, const Planned* chunk,
                           std::uint64_t found, SpareLanes& spare) {
    while (found != 0) {
        const SequenceCall* four[4];
        Body* firsts[4];
        Body* seconds[4];
        int lanes = 0;
        for (; lanes < 4 && found != 0; ++lanes, found &= found - 1) {
            four[lanes] = &sequence[chunk[std::countr_zero(found)].call];
            firsts[lanes] = four[lanes]->a;
            seconds[lanes] = four[lanes]->b;
        }
        for (int lane = lanes; lane < 4; ++lane) {
            firsts[lane] = &spare.bodies[lane][0];
            seconds[lane] = &spare.bodies[lane][1];
        }
        collideOverlappingPairs(firsts, seconds);
        for (int lane = 0; lane < lanes; ++lane) {
            if (pairAtLimit(*four[lane])) return false;
        }
    }
    return true;
}
#else
bool CallLevels::callPairs(const std::vector<SequenceCall>& sequence, const Planned* chunk,
                           std::uint64_t found, SpareLanes&) {
    for (; found != 0; found &= found - 1) {
        const SequenceCall& call = sequence[chunk[std::countr_zero(found)].call];
        collidePairWithin(*call.a, *call.b, call.limit);
        if (pairAtLimit(call)) return false;
    }
    return true;
}
#endif

bool CallLevels::callFixed(const std::vector<SequenceCall>& sequence, const Planned* chunk,
                           std::uint64_t found) {
    for (; found != 0; found &= found - 1) {
        const SequenceCall& call = sequence[chunk[std::countr_zero(found)].call];
        collideFixed(*call.a, *call.b);
        if (fixedAtLimit(call)) return false;
    }
    return true;
}

}  // namespace talvero::fast
