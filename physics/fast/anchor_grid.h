// Gridded circles by the cell of their anchor, for the anchored lists: each circle's later
// candidates are listed from the cells around its anchor. All cells live in a hash table, so
// that circles far from the rest cost nothing; each cell holds its circles in a linked list,
// in no particular order.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/body.h"
#include "physics/fast/cell_hash.h"

namespace talvero::fast {

class AnchorGrid {
  public:
    // Drops every circle and makes ready for circles 0 .. circles - 1, in cells `cellSize` wide
    // (above 2).
    void reset(std::size_t circles, double cellSize);
    // Puts a circle that is not in the grid into the cell of `anchor` (within +-2^23).
    void insert(std::int32_t circle, Vec2 anchor);
    // Takes the circle out of its cell; nothing for a circle not in the grid.
    void remove(std::int32_t circle);
    std::int32_t cellX(std::int32_t circle) const { return cellX_[index(circle)]; }
    std::int32_t cellY(std::int32_t circle) const { return cellY_[index(circle)]; }
    // Calls visit(j) for every circle j in cell (x, y).
    template <class Visit>
    void forEachIn(std::int32_t x, std::int32_t y, Visit&& visit) const {
        const Cell* cell = cells_.find(x, y);
        if (cell == nullptr) return;
        for (std::int32_t j = cell->first; j >= 0; j = next_[index(j)])
            visit(j);
    }

  private:
    struct Cell {
        std::int32_t first = -1;  // -1 for none
    };
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }

    double cellSize_ = 1.0;
    CellHash<Cell> cells_;
    // Per circle: its cell, its neighbours in the cell's list, and whether it is in the grid.
    std::vector<std::int32_t> next_, previous_, cellX_, cellY_;
    std::vector<unsigned char> held_;
};

}  // namespace talvero::fast
