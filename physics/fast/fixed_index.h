// The fixed bodies near each place of the world, so that listing a circle's fixed candidates
// tests only the bodies of its cell instead of every fixed body.
//
// A uniform grid of cells over the fixed bodies' bounding box, grown on every side. Each cell
// lists, ascending, the bodies that may be within reach of a circle of radius up to `radius()`
// centred within `slack()` of any point of the cell; every other body is sure to be skipped by
// the circle's own test (fixedOutOfReach), so that testing a cell's bodies finds exactly what
// testing all of them does. A centre outside the grid, a wider slack or a larger radius, and
// everything when the index is empty, is left to the caller's loop over every body.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physics/body.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

class FixedIndex {
  public:
    // At most about this many cells.
    static constexpr std::size_t cellsMost = 4096;

    // Made afresh over `bodies` (fixed circles and segments, with their lines as wallLine
    // gives them) for circles of radius up to `radius` and slacks up to `slack`. Left empty
    // when there is nothing the skip tests can reason about.
    void build(std::span<const Body> bodies, std::span<const WallLine> lines, float radius,
               float slack);
    // Empty: every look-up falls back.
    void clear();

    // The bodies, ascending, that a circle of `radius` within `slack` of `centre` may reach,
    // in `near`; false when the index cannot tell, `near` then left as it was.
    bool near(Vec2 centre, float radius, float slack, std::span<const std::int32_t>& near) const {
        if (!(slack >= 0.0f && slack <= slack_ && radius >= radiusMin && radius <= radius_ &&
              griddedCentre(centre.x, centre.y))) {
            return false;
        }
        // Written so that a NaN fails.
        const double fx = (double{centre.x} - x0_) * inverseSize_;
        const double fy = (double{centre.y} - y0_) * inverseSize_;
        if (!(fx >= 0.0 && fx < columns_ && fy >= 0.0 && fy < rows_)) return false;
        const std::size_t cell = static_cast<std::size_t>(fy) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(fx);
        near = {bodies_.data() + offsets_[cell], bodies_.data() + offsets_[cell + 1]};
        return true;
    }

    bool empty() const { return offsets_.empty(); }
    float radius() const { return radius_; }
    float slack() const { return slack_; }
    // How many cells, and how many bodies they list in all, for measuring.
    std::size_t cells() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    std::size_t listed() const { return bodies_.size(); }

  private:
    // The bodies not skipped for every circle within the block of cells [x0, x1) x [y0, y1),
    // from those in `from`, are passed down to its halves; a single cell keeps them.
    void split(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1, std::size_t from,
               std::size_t count);

    std::span<const Body> buildBodies_;
    std::span<const WallLine> buildLines_;
    std::vector<std::int32_t> stack_;                   // the survivors of each block being split
    std::vector<std::uint32_t> cellFirst_, cellCount_;  // into listedAt_, while building
    std::vector<std::int32_t> listedAt_;
    double rounding_ = 0.0;  // added to each block's slack for the rounding of the tests

    double x0_ = 0.0, y0_ = 0.0, size_ = 1.0, inverseSize_ = 1.0;
    double columns_ = 0.0, rows_ = 0.0;
    float radius_ = 0.0f, slack_ = -1.0f;
    std::vector<std::uint32_t> offsets_;  // per cell, into bodies_, and the end
    std::vector<std::int32_t> bodies_;
};

}  // namespace talvero::fast
