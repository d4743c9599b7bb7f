/*
 * Sorts circles into square cells by their centres and keeps each cell's membership right as
 * circles come, move and go. A start empties the cells of the last step, then keeps the flat array
 * or has it laid out again where the new centres are; cells off that array live in the hash table.
 * Insertion and removal share one rule: a cell has a list only while its three slots are full.
 */
#include "physics/fast/present_grid.h"

#include <cmath>

namespace talvero::fast {

void PresentGrid::start(std::size_t circles, double cellSize, const std::vector<Vec2>& centres,
                        std::uint64_t now) {
    stampBase_ = now;
    full_ = false;
    // Empty the cells the circles were in; their stamps may stay.
    for (std::size_t u = 0; u < held_.size(); ++u) {
        // The old coordinates, flat array and hash table must still be in place here, so this
        // comes before they are cleared, resized or laid out anew.
        if (!held_[u]) continue;
        Cell& c = cell(x_[u], y_[u]);
        c.slot = {-1, -1, -1};
        c.more = -1;
    }
    outer_.clear(64);
    heldOutside_ = 0;
    held_.assign(circles, 0);
    x_.resize(circles);
    y_.resize(circles);
    slot_.resize(circles);
    next_.resize(circles);
    previous_.resize(circles);
    std::size_t outside = 0;
    if (cellSize == cellSize_) {
        for (const Vec2 p : centres) {
            const auto [x, y] = cellAt(p);
            outside += inFlat(x, y) ? 0 : 1;
        }
    }
    // With 640 centres the old layout stays for up to 20 outside it and goes at 21. The first
    // start lays out too, as cellSize_ is then 0.
    if (cellSize != cellSize_ || 32 * outside > centres.size()) layOut(circles, cellSize, centres);
}

// The flat array covers the centres but for one in 64 at either end of each axis, with two
// cells to spare around them, in at most 16 cells per circle; where that is too few for the
// spread, it covers the densest stretch of the axes that are too long.
void PresentGrid::layOut(std::size_t circles, double cellSize, const std::vector<Vec2>& centres) {
    cellSize_ = cellSize;
    inverse_ = 1.0 / cellSize;
    const double most = static_cast<double>(std::max<std::size_t>(16 * circles, 1024));
    double low[2] = {0.0, 0.0};
    double span[2] = {0.0, 0.0};
    if (!centres.empty()) {
        // Below 64 centres this is 0 and the whole spread counts; with 200 it is 3, and the 4th
        // lowest and 4th highest bound the span.
        const std::size_t outliers = centres.size() / 64;
        for (int axis = 0; axis < 2; ++axis) {
            spread_.clear();
            for (const Vec2 p : centres)
                spread_.push_back(axis == 0 ? p.x : p.y);
            const auto at = [&](std::size_t k) {
                std::nth_element(spread_.begin(), spread_.begin() + static_cast<std::ptrdiff_t>(k),
                                 spread_.end());
                return double{spread_[k]};
            };
            low[axis] = at(outliers);
            span[axis] = at(spread_.size() - 1 - outliers) - low[axis];
        }
        const double side = std::sqrt(most) * cellSize;
        double allowed[2] = {span[0], span[1]};
        if ((span[0] / cellSize + 5.0) * (span[1] / cellSize + 5.0) > most) {
            if (span[0] <= side) {
                // The shorter axis stays whole and this one gets the cells left: with 1024 allowed
                // and 11 cells of spread in x, 16 columns leave 64 rows, so 59 cells of y.
                allowed[1] = (most / (span[0] / cellSize + 5.0) - 5.0) * cellSize;
            } else if (span[1] <= side) {
                allowed[0] = (most / (span[1] / cellSize + 5.0) - 5.0) * cellSize;
            } else {
                allowed[0] = allowed[1] = side - 5.0 * cellSize;
            }
        }
        for (int axis = 0; axis < 2; ++axis) {
            if (allowed[axis] >= span[axis]) continue;
            // The stretch of that length holding the most centres.
            spread_.clear();
            for (const Vec2 p : centres)
                spread_.push_back(axis == 0 ? p.x : p.y);
            std::sort(spread_.begin(), spread_.end());
            std::size_t best = 0, bestCount = 0;
            // Both ends of the window only move forward over the sorted values, so the scan is
            // linear; of equal counts the lowest stretch wins.
            for (std::size_t first = 0, end = 0; first < spread_.size(); ++first) {
                while (end < spread_.size() && spread_[end] <= spread_[first] + allowed[axis])
                    ++end;
                if (end - first > bestCount) {
                    bestCount = end - first;
                    best = first;
                }
            }
            low[axis] = spread_[best];
            span[axis] = std::max(allowed[axis], 0.0);
        }
    }
    // Two of the five are spare at each end and one holds the remainder: a span of 10.5 cells
    // gives 15, with centres in cells 2 to 12.
    width_ = static_cast<std::int32_t>(span[0] / cellSize) + 5;
    height_ = static_cast<std::int32_t>(span[1] / cellSize) + 5;
    originX_ = low[0] - 2.0 * cellSize;
    originY_ = low[1] - 2.0 * cellSize;
    flat_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
}

PresentGrid::Cell& PresentGrid::outerCell(std::int32_t x, std::int32_t y) {
    return outer_.findOrAdd(x, y);
}

void PresentGrid::insert(std::int32_t circle, Vec2 position) {
    const auto [x, y] = cellAt(position);
    insertAt(circle, x, y);
}

void PresentGrid::insertAt(std::int32_t circle, std::int32_t x, std::int32_t y) {
    const std::size_t u = index(circle);
    x_[u] = x;
    y_[u] = y;
    held_[u] = 1;
    heldOutside_ += inFlat(x, y) ? 0 : 1;
    Cell& c = cell(x, y);
    for (std::int32_t k = 0; k < inList; ++k) {
        if (c.slot[index(k)] < 0) {
            c.slot[index(k)] = circle;
            slot_[u] = k;
            return;
        }
    }
    // The circle goes in front, so no list is walked; a previous of -1 marks the head, which
    // remove() relies on.
    slot_[u] = inList;
    previous_[u] = -1;
    next_[u] = c.more;
    if (next_[u] >= 0) previous_[index(next_[u])] = circle;
    c.more = circle;
}

void PresentGrid::remove(std::int32_t circle) {
    const std::size_t u = index(circle);
    if (!held_[u]) return;
    held_[u] = 0;
    heldOutside_ -= inFlat(x_[u], y_[u]) ? 0 : 1;
    Cell& c = cell(x_[u], y_[u]);
    if (slot_[u] != inList) {
        // The first circle of the list, if any, takes the freed slot.
        const std::int32_t moved = c.more;
        // An empty list gives -1, which also marks a free slot. From slots 4, 7, 9 and list 12,
        // 15, removing 7 leaves slots 4, 12, 9 and list 15.
        c.slot[index(slot_[u])] = moved;
        if (moved >= 0) {
            slot_[index(moved)] = slot_[u];
            c.more = next_[index(moved)];
            if (c.more >= 0) previous_[index(c.more)] = -1;
        }
        return;
    }
    if (previous_[u] >= 0) {
        next_[index(previous_[u])] = next_[u];
    } else {
        c.more = next_[u];
    }
    if (next_[u] >= 0) previous_[index(next_[u])] = previous_[u];
}

}  // namespace talvero::fast
