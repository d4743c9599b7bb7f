// The cell structures of the fast step on their own: the cell hash table, the grid of anchors
// and the grid of present centres, including cells at negative and far coordinates and tables
// that have to grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "physics/fast/anchor_grid.h"
#include "physics/fast/cell_hash.h"
#include "physics/fast/present_grid.h"

namespace talvero::fast {
namespace {

constexpr std::int32_t farCell = (std::int32_t{1} << 29) - 1;

TEST(CellHash, KeepsEveryCellApartThroughGrowth) {
    // Neighbours across zero, the far corners of the key range, and enough cells in a row to
    // make a table of 16 slots double several times.
    std::vector<std::pair<std::int32_t, std::int32_t>> cells = {
        {0, 0},
        {-1, 0},
        {0, -1},
        {-1, -1},
        {1, -1},
        {farCell, 0},
        {-farCell, 0},
        {0, farCell},
        {0, -farCell},
        {farCell, -farCell},
        {-farCell, farCell},
        {farCell, farCell},
        {-farCell, -farCell},
    };
    for (std::int32_t k = 0; k < 500; ++k)
        cells.push_back({k * 7 - 1000, -k * 13});
    CellHash<int> table;
    table.clear(16);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        int& value = table.findOrAdd(cells[k].first, cells[k].second);
        EXPECT_EQ(value, 0) << "cell " << k << " made with a value";
        value = static_cast<int>(k) + 1;
    }
    EXPECT_EQ(table.size(), cells.size());
    EXPECT_GE(table.capacity(), 2 * cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const int* value = std::as_const(table).find(cells[k].first, cells[k].second);
        ASSERT_NE(value, nullptr) << "cell " << k;
        EXPECT_EQ(*value, static_cast<int>(k) + 1) << "cell " << k;
        EXPECT_EQ(&table.findOrAdd(cells[k].first, cells[k].second),
                  table.find(cells[k].first, cells[k].second));
    }
    EXPECT_EQ(table.size(), cells.size());  // finding again adds nothing
    EXPECT_EQ(table.find(2, 2), nullptr);
    EXPECT_EQ(table.find(-2, 0), nullptr);
    table.clear(16);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(0, 0), nullptr);
    EXPECT_EQ(table.findOrAdd(-1, -1), 0);
}

std::vector<std::int32_t> inCell(const AnchorGrid& grid, std::int32_t x, std::int32_t y) {
    std::vector<std::int32_t> circles;
    grid.forEachIn(x, y, [&](std::int32_t j) { circles.push_back(j); });
    std::sort(circles.begin(), circles.end());
    return circles;
}

TEST(AnchorGrid, CellsFloorTheAnchorsAndLoseRemovedCircles) {
    const Vec2 anchors[] = {{0.0f, 0.0f}, {9.99f, 9.99f}, {-0.01f, 5.0f},
                            {5.0f, 0.0f}, {-8e6f, 8e6f},  {5.0f, 1.0f}};
    // Every cell hashed; cells near the origin flat and the far one hashed; a flat array that
    // must be cut to the cells around the middle anchor.
    const std::vector<std::vector<Vec2>> samples = {
        {}, {anchors[0], anchors[1], anchors[2]}, {anchors, anchors + 6}};
    for (std::vector<Vec2> sample : samples) {
        AnchorGrid grid;
        grid.reset(6, 10.0, sample);
        for (std::int32_t i = 0; i < 6; ++i)
            grid.insert(i, anchors[i]);
        EXPECT_EQ(grid.cellX(2), -1);
        EXPECT_EQ(grid.cellY(2), 0);
        EXPECT_EQ(grid.cellX(4), -800000);
        EXPECT_EQ(inCell(grid, 0, 0), (std::vector<std::int32_t>{0, 1, 3, 5}));
        EXPECT_EQ(inCell(grid, -1, 0), (std::vector<std::int32_t>{2}));
        EXPECT_EQ(inCell(grid, -800000, 800000), (std::vector<std::int32_t>{4}));
        EXPECT_EQ(inCell(grid, 1, 0), (std::vector<std::int32_t>{}));
        // Out of the middle, the head and the tail of a cell's list, and twice.
        for (const std::int32_t i : {3, 5, 0, 0})
            grid.remove(i);
        EXPECT_EQ(inCell(grid, 0, 0), (std::vector<std::int32_t>{1}));
        grid.insert(0, {-5.0f, 5.0f});
        EXPECT_EQ(inCell(grid, -1, 0), (std::vector<std::int32_t>{0, 2}));
        grid.remove(1);
        EXPECT_EQ(inCell(grid, 0, 0), (std::vector<std::int32_t>{}));
    }
}

// What the present-cell walk relies on: the circles after `last` around a circle include every
// circle in the grid closer than a cell in both axes, and none outside the 3 x 3 cells.
class PresentGridTest : public ::testing::Test {
  protected:
    static constexpr double cell = 16.0;

    std::vector<std::int32_t> laterAround(std::int32_t i, std::int32_t last) const {
        std::int32_t slots[PresentGrid::slotsAround];
        std::vector<std::int32_t> found;
        const std::size_t n = grid.laterAround(i, last, slots, found);
        found.insert(found.end(), slots, slots + n);
        std::sort(found.begin(), found.end());
        return found;
    }

    void expectNeighbours(const char* when) {
        SCOPED_TRACE(when);
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (!held[i]) continue;
            const auto self = static_cast<std::int32_t>(i);
            const std::int32_t last = self / 2;
            const std::vector<std::int32_t> found = laterAround(self, last);
            const std::set<std::int32_t> unique(found.begin(), found.end());
            ASSERT_EQ(unique.size(), found.size()) << "circle " << i << " met twice";
            for (std::size_t j = 0; j < at.size(); ++j) {
                const double ex = std::fabs(double{at[i].x} - at[j].x);
                const double ey = std::fabs(double{at[i].y} - at[j].y);
                const bool listed = unique.count(static_cast<std::int32_t>(j)) != 0;
                if (held[j] && static_cast<std::int32_t>(j) > last && ex < cell && ey < cell) {
                    EXPECT_TRUE(listed) << "circle " << j << " missing around " << i;
                }
                if (listed) {
                    EXPECT_TRUE(held[j] && static_cast<std::int32_t>(j) > last)
                        << "circle " << j << " listed around " << i;
                    EXPECT_LT(std::max(ex, ey), 3 * cell) << "circle " << j << " around " << i;
                }
            }
        }
    }

    PresentGrid grid;
    std::vector<Vec2> at;
    std::vector<bool> held;
};

TEST_F(PresentGridTest, NeighboursHoldThroughInsertRemoveAndMoves) {
    // A crowd in a box, some piled into one cell (beyond its slots), and a scattering far off
    // the flat part, at negative coordinates too.
    std::mt19937 engine(5);
    const auto in = [&](double low, double high) {
        return static_cast<float>(low + (high - low) * (engine() / 4294967296.0));
    };
    for (int k = 0; k < 200; ++k)
        at.push_back({in(0, 300), in(0, 200)});
    for (int k = 0; k < 8; ++k)
        at.push_back({in(100, 104), in(100, 104)});
    std::vector<Vec2> crowd = at;
    for (int k = 0; k < 150; ++k)
        at.push_back({in(-1e6, 1e6), in(-1e6, 1e6)});
    for (int k = 0; k < 20; ++k)  // knots far away
        at.push_back({at[200 + static_cast<std::size_t>(k)].x + 5, at[200 + k].y - 5});
    held.assign(at.size(), true);
    grid.start(at.size(), cell, crowd, 0);
    for (std::size_t i = 0; i < at.size(); ++i)
        grid.insert(static_cast<std::int32_t>(i), at[i]);
    EXPECT_GE(grid.heldOutside(), 150u);
    expectNeighbours("inserted");

    for (std::size_t i = 0; i < at.size(); i += 3) {
        grid.remove(static_cast<std::int32_t>(i));
        held[i] = false;
    }
    expectNeighbours("every third removed");

    // Small moves within or across cells, and jumps between the crowd and the far field.
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (!held[i]) continue;
        const Vec2 to = i % 5 == 0   ? Vec2{in(-1e6, 1e6), in(-1e6, 1e6)}
                        : i % 5 == 1 ? Vec2{in(0, 300), in(0, 200)}
                                     : Vec2{at[i].x + in(-20, 20), at[i].y + in(-20, 20)};
        const bool moved = grid.update(static_cast<std::int32_t>(i), to);
        if (std::fabs(to.x - at[i].x) > cell || std::fabs(to.y - at[i].y) > cell) {
            EXPECT_TRUE(moved) << "circle " << i;
        }
        at[i] = to;
    }
    expectNeighbours("moved");

    // Started again on the same crowd: empty, then filled once more.
    grid.start(at.size(), cell, crowd, 100);
    EXPECT_EQ(grid.heldOutside(), 0u);
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (held[i]) grid.insert(static_cast<std::int32_t>(i), at[i]);
    }
    expectNeighbours("started again");
}

TEST_F(PresentGridTest, StampsReachTheCellsAround) {
    at = {{100, 100}, {110, 100}, {140, 100}, {5e5f, -5e5f}, {5e5f + 10, -5e5f}};
    grid.start(at.size(), cell, {at[0], at[1], at[2]}, 1000);
    for (std::size_t i = 0; i < at.size(); ++i)
        grid.insert(static_cast<std::int32_t>(i), at[i]);
    EXPECT_EQ(grid.latestAround(0), 1000u);  // nothing stamped yet: the start
    grid.stamp(1, 1005);
    EXPECT_EQ(grid.latestAround(0), 1005u);  // one cell over
    EXPECT_EQ(grid.latestAround(2), 1000u);  // two cells over
    grid.stamp(4, 1007);                     // off the flat part
    EXPECT_EQ(grid.latestAround(3), 1007u);
    EXPECT_EQ(grid.latestAround(1), 1005u);
    grid.stamp(0, 1000 + (std::uint64_t{1} << 32));  // beyond 32-bit stamps: nothing is quiet
    EXPECT_EQ(grid.latestAround(2), ~std::uint64_t{0});
}

}  // namespace
}  // namespace talvero::fast
