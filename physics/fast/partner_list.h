// A circle's later candidates in the anchored lists: partners sorted by their index in the
// list of circles, without repeats.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "physics/body.h"

namespace talvero::fast {

// A later circle on a candidate list: its index, its body to save a look-up, and the
// overlapLimit of the pair's radius sum for the test before the call.
struct Partner {
    std::int32_t index;
    Body* body;
    float limit;
};
using PartnerList = std::vector<Partner>;

inline bool byIndex(const Partner& a, const Partner& b) {
    return a.index < b.index;
}

// The first partner with an index above `index`.
inline PartnerList::const_iterator firstAfter(const PartnerList& list, std::int32_t index) {
    return std::upper_bound(list.begin(), list.end(), index,
                            [](std::int32_t i, const Partner& p) { return i < p.index; });
}

// Adds the partner in its place; nothing when its index is already there.
inline void insertSorted(PartnerList& list, Partner partner) {
    const auto at = std::lower_bound(list.begin(), list.end(), partner.index,
                                     [](const Partner& p, std::int32_t i) { return p.index < i; });
    if (at == list.end() || at->index != partner.index) list.insert(at, partner);
}

}  // namespace talvero::fast
