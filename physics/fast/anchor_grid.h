// Gridded circles by the cell of their anchor, for the anchored lists: each circle's later
// candidates are listed from the cells around its anchor. The cells over the region where most
// anchors are lie in a flat array; the rest live in a hash table, so that circles far from the
// rest cost nothing. Each cell holds its circles in a linked list, in no particular order.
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
    // (above 2). The flat array covers most of `anchors` (a sample of where circles will be put).
    // The order of `anchors` is lost.
    void reset(std::size_t circles, double cellSize, std::vector<Vec2>& anchors);
    // As above, with every cell in the hash table.
    void reset(std::size_t circles, double cellSize) {
        std::vector<Vec2> none;
        reset(circles, cellSize, none);
    }
    // Puts a circle that is not in the grid into the cell of `anchor` (within +-2^23).
    void insert(std::int32_t circle, Vec2 anchor);
    // Takes the circle out of its cell; nothing for a circle not in the grid.
    void remove(std::int32_t circle);
    std::int32_t cellX(std::int32_t circle) const { return cellX_[index(circle)]; }
    std::int32_t cellY(std::int32_t circle) const { return cellY_[index(circle)]; }
    // Calls visit(j) for every circle j in cell (x, y).
    template <class Visit>
    void forEachIn(std::int32_t x, std::int32_t y, Visit&& visit) const {
        std::int32_t first = -1;
        if (inFlat(x, y)) {
            first = flat_[flatIndex(x, y)].first;
        } else {
            const Cell* cell = cells_.find(x, y);
            if (cell == nullptr) return;
            first = cell->first;
        }
        for (std::int32_t j = first; j >= 0; j = next_[index(j)])
            visit(j);
    }

  private:
    struct Cell {
        std::int32_t first = -1;  // -1 for none
    };
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }
    bool inFlat(std::int32_t x, std::int32_t y) const {
        return static_cast<std::uint32_t>(x - flatX_) < static_cast<std::uint32_t>(width_) &&
               static_cast<std::uint32_t>(y - flatY_) < static_cast<std::uint32_t>(height_);
    }
    std::size_t flatIndex(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y - flatY_) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x - flatX_);
    }
    Cell& cellAt(std::int32_t x, std::int32_t y) {
        return inFlat(x, y) ? flat_[flatIndex(x, y)] : *cells_.find(x, y);
    }
    void layOut(std::size_t circles, std::vector<Vec2>& anchors);

    double cellSize_ = 1.0;
    // Cell (flatX_, flatY_) is the first of the flat array, width_ by height_ cells.
    std::int32_t flatX_ = 0, flatY_ = 0, width_ = 0, height_ = 0;
    std::vector<Cell> flat_;
    CellHash<Cell> cells_;  // the cells off the flat array
    // Per circle: its cell, its neighbours in the cell's list, and whether it is in the grid.
    std::vector<std::int32_t> next_, previous_, cellX_, cellY_;
    std::vector<unsigned char> held_;
};

}  // namespace talvero::fast
