// Points by the square cell they lie in, for listing the neighbours of many points at once:
// made in one go from all points, then only read, so that several threads may read it at
// once. The cells over the bulk of the points lie in one flat array, the others (around a ball
// flung out, or a stream of them falling away) in a hash table. A cell's points are kept in
// ascending order.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/fast/cell_hash.h"

namespace talvero::fast {

class StartGrid {
  public:
    // Puts points 0 .. points.size() - 1 (finite, within +-2^23) into cells `cellSize` wide
    // (at least 2), the flat array taking at most `flatCells` cells; it is laid out afresh
    // only now and then. Points closer than a cell in both axes lie in the same or
    // neighbouring cells.
    void make(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells) {
        make(points, cellSize, flatCells, 1, [](auto&& job) { job(0); });
    }
    // The same in `parts` parts: onParts(job) calls job(part) for every part 0 .. parts - 1,
    // on as many threads at once as it likes, and returns when all are done. Each part places
    // a range of the points, and then puts a range of the cells in order.
    template <class OnParts>
    void make(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells, int parts,
              OnParts&& onParts) {
        begin(points, cellSize, flatCells, parts);
        onParts([&](int part) { place(points, part); });
        numberOuterCells();
        onParts([&](int part) { countCells(part); });
        onParts([&](int part) { fillCells(part); });
        finish();
    }

    std::int32_t cellX(std::size_t point) const { return cellX_[point]; }
    // The cell of a point (finite, within +-2^23) that was not in the grid when it was made.
    std::pair<std::int32_t, std::int32_t> cellAt(Vec2 p) const {
        return {static_cast<std::int32_t>(std::floor((p.x - box_.minX) / cellSize_)),
                static_cast<std::int32_t>(std::floor((p.y - box_.minY) / cellSize_))};
    }
    std::int32_t cellY(std::size_t point) const { return cellY_[point]; }
    // The points of cell (x, y), ascending.
    std::span<const std::uint32_t> in(std::int32_t x, std::int32_t y) const {
        const auto [first, end] = placesOf(x, y);
        return {members_.data() + first, members_.data() + end};
    }
    // Every point, cell by cell: a record kept per place, in this order, is read cell by cell
    // from memory in a row.
    std::span<const std::uint32_t> members() const { return members_; }
    // Where the points of cell (x, y) lie in members(): from the first to before the second.
    std::pair<std::uint32_t, std::uint32_t> placesOf(std::int32_t x, std::int32_t y) const {
        std::size_t cell = 0;
        if (static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
            static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_)) {
            cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x);
        } else {
            const std::uint32_t* outer = outer_.find(x, y);
            if (outer == nullptr) return {0, 0};
            cell = *outer - 1;
        }
        return {first_[cell], first_[cell + 1]};
    }
    // How many points lie in cells off the flat array.
    std::size_t outside() const { return outside_; }

  private:
    struct Box {
        double minX, maxX, minY, maxY;
    };
    void begin(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells, int parts);
    // The cells of the points of a part: their flat cells, or offFlat.
    void place(const std::vector<Vec2>& points, int part);
    // The cells off the flat array numbered after it, in the order of their first points.
    void numberOuterCells();
    // The points of each cell of a part's range counted (from the parts' points in its cells),
    // and the places of its cells set from the first of the range; then, those of the parts
    // before it counted, moved on and filled.
    void countCells(int part);
    void fillCells(int part);
    void finish();
    // The first of a part's points.
    std::size_t partBegin(std::size_t count, int part) const {
        return count * static_cast<std::size_t>(part) / parts_.size();
    }
    // The first of a part's range of cells (of parts_.size() for the end), and the part whose
    // range holds a cell of the flat array's `flat`.
    std::size_t cellsBegin(std::size_t part) const;
    std::size_t partOfFlat(std::size_t cell, std::size_t flat) const;
    static constexpr std::uint32_t offFlat = ~std::uint32_t{0};
    // The flat array's box and size for these points; false when none fits.
    bool layOut(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells);

    Box box_{0.0, 0.0, 0.0, 0.0};
    double cellSize_ = 0.0;
    int layoutAge_ = 0;
    std::size_t outsideAtLayout_ = 0;
    std::int32_t width_ = 0, height_ = 0;
    CellHash<std::uint32_t> outer_;     // the cells off the flat array, numbered after it
    std::vector<std::uint32_t> first_;  // per cell, and one past the last
    std::vector<std::uint32_t> members_;
    std::vector<std::int32_t> cellX_, cellY_;
    std::vector<std::uint32_t> cell_;  // per point
    std::vector<std::uint32_t> fill_;  // scratch: each cell's next free place
    std::vector<float> spread_;        // scratch: coordinates in order
    std::size_t outside_ = 0;
    std::size_t cells_ = 0;  // flat and outer
    // A point of a part, and its cell.
    struct Placed {
        std::uint32_t cell, point;
    };
    // Per part: its points off the flat array, ascending, the points in its cells, and its
    // points by the part whose range holds their cells, ascending (so that each part reads
    // only the points in its own cells, not every point's cell).
    struct alignas(64) Part {
        std::vector<std::uint32_t> outer;
        std::size_t points = 0;
        std::vector<std::vector<Placed>> to;
    };
    std::vector<Part> parts_;
};

}  // namespace talvero::fast
