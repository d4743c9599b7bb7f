// The calls of a circle's turn in the anchored walk, as its lists hold them: for the call
// sequence made on one thread and the sequence's calls shared out among threads alike.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/fast/call_levels.h"
#include "physics/fast/candidates.h"
#include "physics/fast/partner_list.h"

namespace talvero::fast {

// Calls emit(call) for each call of gridded circle i's turn as the lists hold it: its fixed
// candidates, then its later ones.
template <class Emit>
void callsOfTurn(const Candidates& c, const std::vector<PartnerList>& later, std::size_t i,
                 Emit&& emit) {
    const auto self = static_cast<std::int32_t>(i);
    const Candidates::Anchoring& a = c.anchoring[i];
    for (const std::int32_t f : c.fixedCandidates[i]) {
        emit(SequenceCall{c.circles[i],
                          c.fixed[static_cast<std::size_t>(f)],
                          0.0f,
                          self,
                          -1 - f,
                          a.anchor,
                          {},
                          a.driftSquared,
                          0.0f});
    }
    for (const Partner& p : later[i]) {
        const Candidates::Anchoring& b = c.anchoring[static_cast<std::size_t>(p.index)];
        emit(SequenceCall{c.circles[i], p.body, p.limit, self, p.index, a.anchor, b.anchor,
                          a.driftSquared, b.driftSquared});
    }
}

}  // namespace talvero::fast
