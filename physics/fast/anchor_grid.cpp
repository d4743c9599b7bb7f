/*
 * Sorts circles into square cells by anchor, each cell heading a doubly linked list threaded
 * through per-circle index arrays, so that removal needs no walk along the list. reset sizes the
 * flat array from a sample of anchors and has to come before the first insert. The flat bounds
 * then stay put until the next reset, so remove looks for a cell in the same store that insert
 * used.
 */
#include "physics/fast/anchor_grid.h"

#include <algorithm>
#include <cmath>

namespace talvero::fast {

void AnchorGrid::reset(std::size_t circles, double cellSize, std::vector<Vec2>& anchors) {
    cellSize_ = cellSize;
    cells_.clear(4 * circles);
    next_.assign(circles, -1);
    previous_.assign(circles, -1);
    cellX_.assign(circles, 0);
    cellY_.assign(circles, 0);
    held_.assign(circles, 0);
    layOut(circles, anchors);
}

// The flat array covers the anchors but for one in 64 at either end of each axis, with a cell
// to spare around them, in at most 8 cells per circle; where that is too few, it keeps the
// cells around the median of each axis that is too long.
void AnchorGrid::layOut(std::size_t circles, std::vector<Vec2>& anchors) {
    // With zero width and height inFlat is false for every cell, so without a sample all circles
    // go to the hash table.
    width_ = height_ = 0;
    flatX_ = flatY_ = 0;
    if (anchors.empty()) {
        flat_.clear();
        return;
    }
    const auto cell = [&](float v) { return static_cast<std::int64_t>(std::floor(v / cellSize_)); };
    const std::size_t outliers = anchors.size() / 64;
    std::int64_t low[2], span[2], middle[2];
    for (int axis = 0; axis < 2; ++axis) {
        const auto key = [axis](Vec2 a) { return axis == 0 ? a.x : a.y; };
        const auto by = [&](Vec2 a, Vec2 b) { return key(a) < key(b); };
        const auto at = [&](std::size_t k) {
            std::nth_element(anchors.begin(), anchors.begin() + static_cast<std::ptrdiff_t>(k),
                             anchors.end(), by);
            return cell(key(anchors[k]));
        };
        middle[axis] = at(anchors.size() / 2);
        low[axis] = at(outliers) - 1;
        // Outermost kept anchors in cells 3 and 10 give low 2 and span 10 + 2 - 2 = 10, which is
        // cells 2 to 11.
        span[axis] = at(anchors.size() - 1 - outliers) + 2 - low[axis];
    }
    const auto most = static_cast<std::int64_t>(std::max<std::size_t>(8 * circles, 256));
    const auto shrink = [&](int axis, std::int64_t to) {
        if (span[axis] <= to) return;
        // The clamp keeps the window inside the old one: low 0, span 100, middle 95 and to 16 give
        // 87, clamped to 84, for cells 84 to 99.
        low[axis] = std::clamp(middle[axis] - to / 2, low[axis], low[axis] + span[axis] - to);
        span[axis] = to;
    };
    if (span[0] * span[1] > most) {
        const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(most)));
        // A short axis keeps its whole span and leaves the other the rest: with most 256 and spans
        // 4 and 100, the second becomes 64.
        if (span[0] <= side) {
            shrink(1, most / span[0]);
        } else if (span[1] <= side) {
            shrink(0, most / span[1]);
        } else {
            shrink(0, side);
            shrink(1, side);
        }
    }
    flatX_ = static_cast<std::int32_t>(low[0]);
    flatY_ = static_cast<std::int32_t>(low[1]);
    width_ = static_cast<std::int32_t>(span[0]);
    height_ = static_cast<std::int32_t>(span[1]);
    flat_.assign(static_cast<std::size_t>(span[0] * span[1]), Cell{});
}

void AnchorGrid::insert(std::int32_t circle, Vec2 anchor) {
    const std::size_t u = index(circle);
    // |anchor| <= 2^23 and a cell size above 2 keep cell coordinates well inside int32.
    const auto x = static_cast<std::int32_t>(std::floor(anchor.x / cellSize_));
    const auto y = static_cast<std::int32_t>(std::floor(anchor.y / cellSize_));
    cellX_[u] = x;
    cellY_[u] = y;
    Cell& cell = inFlat(x, y) ? flat_[flatIndex(x, y)] : cells_.findOrAdd(x, y);
    held_[u] = 1;
    // A circle enters at the head of its list, and -1 here is how remove recognises a head.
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
        // A head has no predecessor to relink, so the cell itself takes the next circle, or -1
        // when the list empties.
        cellAt(cellX_[u], cellY_[u]).first = next_[u];
    }
    if (next_[u] >= 0) previous_[index(next_[u])] = previous_[u];
}

}  // namespace talvero::fast
