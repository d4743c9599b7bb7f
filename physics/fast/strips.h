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
#include <vector>

#include "physics/body.h"

namespace talvero::fast {

// The indices of `circles` by centre x, ties by index. The circles must be gridded (finite
// coordinates), as those of the anchored lists' sequence are.
inline void orderAcrossX(const std::vector<Body*>& circles, std::vector<std::uint32_t>& order) {
    const std::size_t n = circles.size();
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return circles[a]->x < circles[b]->x || (circles[a]->x == circles[b]->x && a < b);
    });
}

}  // namespace talvero::fast
