// Gridded circles by the cell of their present centre, for the present-cell walk. The cells
// are squares of one lattice; those over the region where most circles are lie in a flat
// array, the others (around a ball flung out of the container, or a stream of them falling) in
// a hash table, so that no spread of circles makes cells larger or crowds them. Circles closer
// than a cell in both axes lie in neighbouring cells.
//
// Each cell also keeps the time of the last change of any circle now in it, on the walk's
// change clock, so that a turn can tell whether anything near it has changed since.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/fast/cell_hash.h"

namespace talvero::fast {

class PresentGrid {
  public:
    // Drops every circle and makes ready for circles 0 .. circles - 1 in cells `cellSize` wide
    // (at least 2). The flat array is laid out afresh unless it still covers all but a few of
    // `centres` (all within +-2^23). Stamps count from `now`.
    void start(std::size_t circles, double cellSize, const std::vector<Vec2>& centres,
               std::uint64_t now);
    // Puts a circle that is not in the grid into the cell of `position` (within +-2^23).
    void insert(std::int32_t circle, Vec2 position);
    // Takes the circle out of its cell; nothing for a circle not in the grid.
    void remove(std::int32_t circle);
    // Moves a circle in the grid to the cell of `position`; true when that is another cell.
    bool update(std::int32_t circle, Vec2 position) {
        const auto [x, y] = cellAt(position);
        const std::size_t u = index(circle);
        if (x == x_[u] && y == y_[u]) return false;
        remove(circle);
        insertAt(circle, x, y);
        return true;
    }
    // How many circles are in cells off the flat array, where each look-up costs a probe.
    std::size_t heldOutside() const { return heldOutside_; }

    // Marks the circle's cell as changed at `time` (not before the start).
    void stamp(std::int32_t circle, std::uint64_t time) {
        const std::uint64_t since = time - stampBase_;
        if (since > ~std::uint32_t{0}) full_ = true;
        cell(x_[index(circle)], y_[index(circle)]).stamp = static_cast<std::uint32_t>(since);
    }
    // The latest stamp of the cells around the circle's cell. A stamp left from an earlier
    // step may read as any time, which only ever makes a turn look less quiet than it is:
    // every turn of this step came after it.
    std::uint64_t latestAround(std::int32_t circle) const {
        if (full_) return ~std::uint64_t{0};
        std::uint32_t latest = 0;
        forCellsAround(circle, [&](const Cell& c) { latest = std::max(latest, c.stamp); });
        return stampBase_ + latest;
    }

    // The circles after `last` in the cells around the circle's cell, in no order: those in
    // cell slots go to `slots` (room for slotsAround), and their count is returned; the few
    // beyond the slots of their cell are appended to `more`.
    static constexpr std::size_t slotsAround = 27;
    std::size_t laterAround(std::int32_t circle, std::int32_t last, std::int32_t* slots,
                            std::vector<std::int32_t>& more) const {
        const std::int32_t x = x_[index(circle)];
        const std::int32_t y = y_[index(circle)];
        if (x > 0 && y > 0 && x + 1 < width_ && y + 1 < height_)
            return laterInside(&flat_[flatIndex(x - 1, y - 1)], last, slots, more);
        std::size_t n = 0;
        forCellsAround(circle, [&](const Cell& c) {
            n = laterIn(c, last, slots, n);
            listedLater(c, last, more);
        });
        return n;
    }

  private:
    // A cell holds its first circles in slots (-1 for an empty one) and any further ones in a
    // linked list: most cells hold one or two circles, and reading three slots costs less than
    // following a list of unknown length.
    struct Cell {
        std::array<std::int32_t, 3> slot{-1, -1, -1};
        std::int32_t more = -1;   // the first circle beyond the slots, -1 for none
        std::uint32_t stamp = 0;  // since stampBase_
    };
    static constexpr std::int32_t inList = 3;  // the slot of a circle beyond the slots

    // The later circles in cell c's slots into slots[n] on; returns the new count. An empty
    // slot holds -1, never after `last`: the slots take no branches.
    static std::size_t laterIn(const Cell& c, std::int32_t last, std::int32_t* slots,
                               std::size_t n) {
        for (const std::int32_t j : c.slot) {
            slots[n] = j;
            n += j > last ? 1 : 0;
        }
        return n;
    }
    // The later circles in cell c's list, onto `more`.
    void listedLater(const Cell& c, std::int32_t last, std::vector<std::int32_t>& more) const {
        for (std::int32_t j = c.more; j >= 0; j = next_[index(j)]) {
            if (j > last) more.push_back(j);
        }
    }
    // laterAround() for the nine cells of the flat array from `corner` on: their lists, which
    // few cells have, are looked at only when one of them has one.
    std::size_t laterInside(const Cell* corner, std::int32_t last, std::int32_t* __restrict slots,
                            std::vector<std::int32_t>& more) const {
        const auto w = static_cast<std::size_t>(width_);
        std::size_t n = 0;
        std::int32_t heads = -1;  // all -1 while no cell has a list
        for (const Cell* row = corner; row != corner + 3 * w; row += w) {
            for (const Cell* c = row; c != row + 3; ++c) {
                n = laterIn(*c, last, slots, n);
                heads &= c->more;
            }
        }
        if (heads >= 0) {
            for (const Cell* row = corner; row != corner + 3 * w; row += w) {
                for (const Cell* c = row; c != row + 3; ++c)
                    listedLater(*c, last, more);
            }
        }
        return n;
    }
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }

    // The cell coordinates of a gridded centre. With |centre| <= 2^23, an origin within the
    // same bounds and cells at least 2 wide, the scaled values stay within +-2^23: the offset
    // makes them positive, so that truncation floors them, and every step keeps them exact to
    // about 2^-27 of a cell, far below the margin the cell size leaves.
    static std::int32_t floorScaled(double scaled) {
        constexpr double offset = 0x1p25;
        return static_cast<std::int32_t>(static_cast<std::int64_t>(scaled + offset) -
                                         (std::int64_t{1} << 25));
    }
    std::pair<std::int32_t, std::int32_t> cellAt(Vec2 p) const {
        return {floorScaled((double{p.x} - originX_) * inverse_),
                floorScaled((double{p.y} - originY_) * inverse_)};
    }
    bool inFlat(std::int32_t x, std::int32_t y) const {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
               static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_);
    }
    std::size_t flatIndex(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    // Cell (x, y), made on first use.
    Cell& cell(std::int32_t x, std::int32_t y) {
        return inFlat(x, y) ? flat_[flatIndex(x, y)] : outerCell(x, y);
    }
    // Out of line, so that what reaches a cell stays small enough to inline.
    Cell& outerCell(std::int32_t x, std::int32_t y);
    // Cell (x, y) for reading: an empty one where none was made.
    const Cell& peek(std::int32_t x, std::int32_t y) const {
        static const Cell empty{};
        if (inFlat(x, y)) return flat_[flatIndex(x, y)];
        const Cell* outer = outer_.find(x, y);
        return outer ? *outer : empty;
    }
    void layOut(std::size_t circles, double cellSize, const std::vector<Vec2>& centres);
    // insert into cell (x, y).
    void insertAt(std::int32_t circle, std::int32_t x, std::int32_t y);

    // Calls visit(cell) for the nine cells around a circle's cell.
    template <class Visit>
    void forCellsAround(std::int32_t circle, Visit&& visit) const {
        const std::int32_t x = x_[index(circle)];
        const std::int32_t y = y_[index(circle)];
        if (x > 0 && y > 0 && x + 1 < width_ && y + 1 < height_) {
            const auto w = static_cast<std::size_t>(width_);
            for (std::size_t row = flatIndex(x - 1, y - 1), k = 0; k < 3; ++k, row += w) {
                visit(flat_[row]);
                visit(flat_[row + 1]);
                visit(flat_[row + 2]);
            }
            return;
        }
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx)
                visit(peek(x + dx, y + dy));
        }
    }

    double cellSize_ = 0.0, originX_ = 0.0, originY_ = 0.0, inverse_ = 1.0;
    std::int32_t width_ = 0, height_ = 0;
    std::vector<Cell> flat_;
    CellHash<Cell> outer_;       // the cells off the flat array
    std::vector<float> spread_;  // for laying out the flat array
    // Per circle: its cell, its slot there (or inList), its neighbours in the cell's list, and
    // whether it is in the grid at all.
    std::vector<std::int32_t> x_, y_, slot_, next_, previous_;
    std::vector<unsigned char> held_;
    std::size_t heldOutside_ = 0;  // circles in cells off the flat array
    // Cells keep 32-bit stamps, counted from the step's start; a step that runs out of them
    // (over 4 billion changes) has no quiet turns left.
    std::uint64_t stampBase_ = 0;
    bool full_ = false;
};

}  // namespace talvero::fast
