#include "physics/fast/anchor_grid.h"

#include <cmath>

namespace talvero::fast {

void AnchorGrid::reset(std::size_t circles, double cellSize) {
    cellSize_ = cellSize;
    cells_.clear(4 * circles);
    next_.assign(circles, -1);
    previous_.assign(circles, -1);
    cellX_.assign(circles, 0);
    cellY_.assign(circles, 0);
    held_.assign(circles, 0);
}

void AnchorGrid::insert(std::int32_t circle, Vec2 anchor) {
    const std::size_t u = index(circle);
    // |anchor| <= 2^23 and a cell size above 2 keep cell coordinates well inside int32.
    cellX_[u] = static_cast<std::int32_t>(std::floor(anchor.x / cellSize_));
    cellY_[u] = static_cast<std::int32_t>(std::floor(anchor.y / cellSize_));
    Cell& cell = cells_.findOrAdd(cellX_[u], cellY_[u]);
    held_[u] = 1;
    previous_[u] = -1;
    next_[u] = cell.first;
    if (next_[u] >= 0) previous_[index(next_[u])] = circle;
    cell.first = circle;
}

void AnchorGrid::remove(std::int32_t circle) {
    const std::size_t u = index(circle);
    if (!held_[u]) return;
    held_[u] = 0;
    if (previous_[u] >= 0) {
        next_[index(previous_[u])] = next_[u];
    } else {
        cells_.find(cellX_[u], cellY_[u])->first = next_[u];
    }
    if (next_[u] >= 0) previous_[index(next_[u])] = previous_[u];
}

}  // namespace talvero::fast
