#include "physics/fast/start_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <utility>

namespace talvero::fast {

namespace {

// The cells a box of cells `cellSize` wide takes, as a double (it may be huge).
double cellsOf(double minX, double maxX, double minY, double maxY, double cellSize) {
    return (std::floor((maxX - minX) / cellSize) + 1.0) *
           (std::floor((maxY - minY) / cellSize) + 1.0);
}

// The shortest interval that holds `count` of the values, which are sorted.
std::pair<double, double> densest(const std::vector<float>& values, std::size_t count) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + count <= values.size(); ++i) {
        if (values[i + count - 1] - values[i] < values[best + count - 1] - values[best]) best = i;
    }
    return {values[best], values[best + count - 1]};
}

}  // namespace

// Laying out the flat array sorts the coordinates: it is kept while it holds nearly as many
// points as when it was laid out, and for at most this many grids.
constexpr int layoutKeptFor = 64;

bool StartGrid::layOut(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells) {
    const std::size_t n = points.size();
    const auto fits = [&](const Box& b) {
        return cellsOf(b.minX, b.maxX, b.minY, b.maxY, cellSize) <= static_cast<double>(flatCells);
    };
    Box box{0.0, 0.0, 0.0, 0.0};
    if (n > 0) box = {points[0].x, points[0].x, points[0].y, points[0].y};
    for (const Vec2& p : points) {
        box.minX = std::min(box.minX, double{p.x});
        box.maxX = std::max(box.maxX, double{p.x});
        box.minY = std::min(box.minY, double{p.y});
        box.maxY = std::max(box.maxY, double{p.y});
    }
    // Points far from the rest (balls flung out, or a stream of them falling away) would
    // stretch the box over empty cells: the flat array then covers the densest parts across
    // and down that fit, those that hold the most points, the rest lying in the table.
    if (!fits(box) && n > 0) {
        // Besides the densest intervals, the whole range but for a few points at either end:
        // a ball or two fallen through a wall are best left out alone.
        constexpr std::size_t sixteenths[] = {16, 15, 14, 12, 8, 4};
        constexpr std::size_t trimmed[] = {1, 4, 16, 64};
        std::array<std::pair<double, double>, std::size(sixteenths) + std::size(trimmed)> across,
            down;
        const auto intervals = [&](auto coordinate, auto& found) {
            spread_.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                spread_[i] = coordinate(points[i]);
            std::sort(spread_.begin(), spread_.end());
            for (std::size_t k = 0; k < std::size(sixteenths); ++k)
                found[k] = densest(spread_, std::max<std::size_t>(1, n * sixteenths[k] / 16));
            for (std::size_t k = 0; k < std::size(trimmed); ++k) {
                const std::size_t t = std::min(trimmed[k], (n - 1) / 2);
                found[std::size(sixteenths) + k] = {spread_[t], spread_[n - 1 - t]};
            }
        };
        intervals([](Vec2 p) { return p.x; }, across);
        intervals([](Vec2 p) { return p.y; }, down);
        // The boxes compared by a sample of the points: a few thousand tell them apart.
        const std::size_t stride = 1 + n / 4096;
        std::size_t most = 0;
        for (const auto& [minX, maxX] : across) {
            for (const auto& [minY, maxY] : down) {
                const Box b{minX, maxX, minY, maxY};
                if (!fits(b)) continue;
                std::size_t inside = 0;
                for (std::size_t i = 0; i < n; i += stride) {
                    const Vec2 p = points[i];
                    inside += p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY ? 1 : 0;
                }
                if (inside > most) {
                    most = inside;
                    box = b;
                }
            }
        }
    }
    if (!fits(box)) return false;
    box_ = box;
    width_ = static_cast<std::int32_t>(std::floor((box.maxX - box.minX) / cellSize) + 1.0);
    height_ = static_cast<std::int32_t>(std::floor((box.maxY - box.minY) / cellSize) + 1.0);
    return true;
}

void StartGrid::begin(const std::vector<Vec2>& points, double cellSize, std::size_t flatCells,
                      int parts) {
    const std::size_t n = points.size();
    // The parts' lists of points by part are kept with their room, to be filled again.
    parts_.resize(static_cast<std::size_t>(parts));
    for (Part& part : parts_)
        part.points = 0;
    // Differences of floats within 2^23 are exact in double; the quotients err by far less
    // than the margin a caller leaves in the cell size.
    if (cellSize != cellSize_ || ++layoutAge_ >= layoutKeptFor ||
        8 * outside_ > n + 8 * outsideAtLayout_) {
        cellSize_ = cellSize;
        layoutAge_ = 0;
        if (!layOut(points, cellSize, flatCells)) {
            box_ = {0.0, 0.0, 0.0, 0.0};
            width_ = height_ = 0;
        }
        outsideAtLayout_ = n;  // until counted in finish()
    }
    cellX_.resize(n);
    cellY_.resize(n);
    cell_.resize(n);
}

void StartGrid::place(const std::vector<Vec2>& points, int part) {
    const Box box = box_;
    const double cellSize = cellSize_;
    const std::size_t flat = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    Part& mine = parts_[static_cast<std::size_t>(part)];
    mine.to.resize(parts_.size());
    for (auto& entries : mine.to)
        entries.clear();
    mine.outer.clear();
    const std::size_t end = partBegin(points.size(), part + 1);
    for (std::size_t i = partBegin(points.size(), part); i < end; ++i) {
        const auto x = static_cast<std::int32_t>(std::floor((points[i].x - box.minX) / cellSize));
        const auto y = static_cast<std::int32_t>(std::floor((points[i].y - box.minY) / cellSize));
        cellX_[i] = x;
        cellY_[i] = y;
        if (static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
            static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_)) {
            const std::size_t cell =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x);
            cell_[i] = static_cast<std::uint32_t>(cell);
            mine.to[partOfFlat(cell, flat)].push_back(
                {static_cast<std::uint32_t>(cell), static_cast<std::uint32_t>(i)});
        } else {
            cell_[i] = offFlat;
            mine.outer.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

std::size_t StartGrid::partOfFlat(std::size_t cell, std::size_t flat) const {
    // A first guess, then on to the part whose range holds the cell.
    std::size_t part = cell * parts_.size() / flat;
    while (part > 0 && cell < cellsBegin(part))
        --part;
    while (part + 1 < parts_.size() && cell >= cellsBegin(part + 1))
        ++part;
    return part;
}

std::size_t StartGrid::cellsBegin(std::size_t part) const {
    // The flat cells shared out among the parts; the last takes the cells off the flat array
    // too, which are numbered after them.
    const std::size_t flat = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    return part == parts_.size() ? cells_ : flat * part / parts_.size();
}

void StartGrid::numberOuterCells() {
    const std::size_t n = cell_.size();
    outside_ = 0;
    for (const Part& p : parts_)
        outside_ += p.outer.size();
    outer_.clear(2 * outside_);
    std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    for (Part& part : parts_) {
        // After the part's points on the flat array: within a cell they stay ascending.
        auto& last = part.to.back();
        for (const std::uint32_t i : part.outer) {
            // The table holds a cell's number plus one, 0 for a cell just made.
            std::uint32_t& outer = outer_.findOrAdd(cellX_[i], cellY_[i]);
            if (outer == 0) outer = static_cast<std::uint32_t>(++count);
            cell_[i] = outer - 1;
            last.push_back({cell_[i], static_cast<std::uint32_t>(i)});
        }
    }
    cells_ = count;
    first_.resize(count + 1);
    fill_.resize(count);
    members_.resize(n);
    first_[0] = 0;
}

void StartGrid::countCells(int part) {
    // first_[c + 1] counts cell c's points, and then holds where cell c + 1 begins, from the
    // first of the part's cells.
    const auto q = static_cast<std::size_t>(part);
    const std::size_t first = cellsBegin(q);
    const std::size_t end = cellsBegin(q + 1);
    std::fill(first_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
              first_.begin() + static_cast<std::ptrdiff_t>(end) + 1, 0u);
    for (const Part& from : parts_) {
        for (const Placed& e : from.to[q])
            ++first_[e.cell + 1];
    }
    std::uint32_t sum = 0;
    for (std::size_t c = first; c < end; ++c) {
        sum += first_[c + 1];
        first_[c + 1] = sum;
    }
    parts_[static_cast<std::size_t>(part)].points = sum;
}

void StartGrid::fillCells(int part) {
    const auto q = static_cast<std::size_t>(part);
    const std::size_t first = cellsBegin(q);
    const std::size_t end = cellsBegin(q + 1);
    std::uint32_t before = 0;
    for (int p = 0; p < part; ++p)
        before += static_cast<std::uint32_t>(parts_[static_cast<std::size_t>(p)].points);
    // The part's first cell begins where the parts before it end (first_[first] is theirs).
    std::uint32_t at = before;
    for (std::size_t c = first; c < end; ++c) {
        fill_[c] = at;
        at = first_[c + 1] + before;
        first_[c + 1] = at;
    }
    // The parts' points in order, each part's ascending: so is each cell's.
    for (const Part& from : parts_) {
        for (const Placed& e : from.to[q])
            members_[fill_[e.cell]++] = e.point;
    }
}

void StartGrid::finish() {
    if (layoutAge_ == 0) outsideAtLayout_ = outside_;
}

}  // namespace talvero::fast
