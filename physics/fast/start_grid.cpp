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

// The shortest interval that holds `count` of the values, which it sorts.
std::pair<double, double> densest(std::vector<float>& values, std::size_t count) {
    std::sort(values.begin(), values.end());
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
    if (!fits(box)) {
        constexpr std::size_t sixteenths[] = {16, 15, 14, 12, 8, 4};
        std::array<std::pair<double, double>, std::size(sixteenths)> across, down;
        spread_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            spread_[i] = points[i].x;
        for (std::size_t k = 0; k < across.size(); ++k)
            across[k] = densest(spread_, std::max<std::size_t>(1, n * sixteenths[k] / 16));
        for (std::size_t i = 0; i < n; ++i)
            spread_[i] = points[i].y;
        for (std::size_t k = 0; k < down.size(); ++k)
            down[k] = densest(spread_, std::max<std::size_t>(1, n * sixteenths[k] / 16));
        std::size_t most = 0;
        for (const auto& [minX, maxX] : across) {
            for (const auto& [minY, maxY] : down) {
                const Box b{minX, maxX, minY, maxY};
                if (!fits(b)) continue;
                std::size_t inside = 0;
                for (const Vec2& p : points) {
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
    parts_.assign(static_cast<std::size_t>(parts), Part{});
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
    std::size_t offFlatCount = 0;
    const std::size_t end = partBegin(points.size(), part + 1);
    for (std::size_t i = partBegin(points.size(), part); i < end; ++i) {
        const auto x = static_cast<std::int32_t>(std::floor((points[i].x - box.minX) / cellSize));
        const auto y = static_cast<std::int32_t>(std::floor((points[i].y - box.minY) / cellSize));
        cellX_[i] = x;
        cellY_[i] = y;
        const bool flat = static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
                          static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_);
        cell_[i] = flat ? static_cast<std::uint32_t>(static_cast<std::size_t>(y) *
                                                         static_cast<std::size_t>(width_) +
                                                     static_cast<std::size_t>(x))
                        : offFlat;
        offFlatCount += flat ? 0 : 1;
    }
    parts_[static_cast<std::size_t>(part)].offFlat = offFlatCount;
}

void StartGrid::numberOuterCells() {
    const std::size_t n = cell_.size();
    outer_.clear(2 * n);
    outside_ = 0;
    for (const Part& p : parts_)
        outside_ += p.offFlat;
    std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    for (std::size_t i = 0; i < n && outside_ != 0; ++i) {
        if (cell_[i] != offFlat) continue;
        // The table holds a cell's number plus one, 0 for a cell just made.
        std::uint32_t& outer = outer_.findOrAdd(cellX_[i], cellY_[i]);
        if (outer == 0) outer = static_cast<std::uint32_t>(++count);
        cell_[i] = outer - 1;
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
    const std::size_t first = partBegin(cells_, part);
    const std::size_t end = partBegin(cells_, part + 1);
    std::fill(first_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
              first_.begin() + static_cast<std::ptrdiff_t>(end) + 1, 0u);
    for (const std::uint32_t c : cell_) {
        if (c >= first && c < end) ++first_[c + 1];
    }
    std::uint32_t sum = 0;
    for (std::size_t c = first; c < end; ++c) {
        sum += first_[c + 1];
        first_[c + 1] = sum;
    }
    parts_[static_cast<std::size_t>(part)].points = sum;
}

void StartGrid::fillCells(int part) {
    const std::size_t first = partBegin(cells_, part);
    const std::size_t end = partBegin(cells_, part + 1);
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
    for (std::size_t i = 0; i < cell_.size(); ++i) {
        const std::uint32_t c = cell_[i];
        if (c >= first && c < end) members_[fill_[c]++] = static_cast<std::uint32_t>(i);
    }
}

void StartGrid::finish() {
    if (layoutAge_ == 0) outsideAtLayout_ = outside_;
}

}  // namespace talvero::fast
