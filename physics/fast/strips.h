// The circles in order across x, for cutting the world into strips, one for each thread: both
// threaded walks give a circle's calls to the thread of its strip. Where the cuts fall changes
// only how often the threads wait for each other, never a result.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "physics/body.h"

namespace talvero::fast {

// The indices of `circles` by centre x, ties by index. The circles must be gridded (finite
// coordinates), as those of the anchored lists' sequence are.
inline void orderAcrossX(const std::vector<Body*>& circles, std::vector<std::uint32_t>& order) {
    const std::size_t n = circles.size();
    // Sorted by value, each centre beside its index, rather than through the bodies.
    std::vector<std::pair<float, std::uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i)
        keyed[i] = {circles[i]->x, static_cast<std::uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end());
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = keyed[i].second;
}

}  // namespace talvero::fast
