// The grid of start positions: every pair of points closer than a cell in both axes lies in the
// same or neighbouring cells, whether the flat array holds them or the table beyond it does,
// and each cell gives its points in ascending order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "physics/fast/start_grid.h"

namespace talvero::fast {
namespace {

// A dense block and a few points far below it, as when balls fall out of a container.
std::vector<Vec2> blockAndStream(int across, int down, int far) {
    std::vector<Vec2> points;
    for (int k = 0; k < across * down; ++k)
        points.push_back({100.0f + 7.5f * static_cast<float>(k % across),
                          -40.0f + 7.5f * static_cast<float>(k / across)});
    for (int k = 0; k < far; ++k)
        points.push_back(
            {130.0f + 3.0f * static_cast<float>(k), 5000.0f + 900.0f * static_cast<float>(k)});
    // Two far points close to each other.
    points.push_back({-70000.0f, 123.0f});
    points.push_back({-69995.5f, 120.0f});
    return points;
}

TEST(StartGrid, NeighboursLieInNeighbouringCellsOnAndOffTheFlatArray) {
    const std::vector<Vec2> points = blockAndStream(40, 12, 30);
    const double cell = 10.0;
    struct Case {
        const char* name;
        std::size_t flatCells;
    };
    // Room for the whole bounding box, for the block only, for none at all.
    for (const Case& c : {Case{"everything flat", 1u << 26}, Case{"the block flat", 200},
                          Case{"no flat array", 0}}) {
        StartGrid grid;
        grid.make(points, cell, c.flatCells);
        std::vector<int> seen(points.size(), 0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Every point is in its own cell, once.
            int found = 0;
            for (const std::uint32_t j : grid.in(grid.cellX(i), grid.cellY(i)))
                found += j == i ? 1 : 0;
            EXPECT_EQ(found, 1) << c.name << ": point " << i;
            EXPECT_EQ(grid.cellAt(points[i]), std::make_pair(grid.cellX(i), grid.cellY(i)))
                << c.name;
            for (std::size_t j = 0; j < points.size(); ++j) {
                if (std::abs(points[i].x - points[j].x) >= cell ||
                    std::abs(points[i].y - points[j].y) >= cell) {
                    continue;
                }
                EXPECT_LE(std::abs(grid.cellX(i) - grid.cellX(j)), 1) << c.name;
                EXPECT_LE(std::abs(grid.cellY(i) - grid.cellY(j)), 1) << c.name;
            }
            const auto members = grid.in(grid.cellX(i), grid.cellY(i));
            for (std::size_t k = 1; k < members.size(); ++k)
                EXPECT_LT(members[k - 1], members[k]) << c.name;
        }
    }
}

TEST(StartGrid, MadeInPartsAsInOne) {
    // Parts put their ranges of cells in order on their own: every count of parts, each part
    // taken in any order, makes the same grid as one part, whether the grid is new or made
    // before in other parts.
    const std::vector<Vec2> points = blockAndStream(40, 12, 30);
    for (const std::size_t flatCells : {std::size_t{1} << 26, std::size_t{200}, std::size_t{0}}) {
        StartGrid whole, reused;
        whole.make(points, 10.0, flatCells);
        for (const int parts : {2, 3, 8, 600, 3}) {
            StartGrid fresh;
            for (StartGrid* made : {&fresh, &reused}) {
                StartGrid& grid = *made;
                grid.make(points, 10.0, flatCells, parts, [&](auto&& job) {
                    for (int part = parts - 1; part >= 0; --part)
                        job(part);
                });
                const auto members = grid.members();
                ASSERT_EQ(
                    std::vector<std::uint32_t>(members.begin(), members.end()),
                    std::vector<std::uint32_t>(whole.members().begin(), whole.members().end()))
                    << parts << " parts, " << flatCells << " flat cells";
                EXPECT_EQ(grid.outside(), whole.outside());
                for (std::size_t i = 0; i < points.size(); ++i) {
                    EXPECT_EQ(grid.placesOf(grid.cellX(i), grid.cellY(i)),
                              whole.placesOf(whole.cellX(i), whole.cellY(i)));
                }
            }
        }
    }
}

TEST(StartGrid, CellsWithoutPointsAreEmpty) {
    StartGrid grid;
    grid.make({{0.0f, 0.0f}, {100.0f, 0.0f}}, 10.0, 1u << 20);
    EXPECT_TRUE(grid.in(5, 0).empty());
    EXPECT_TRUE(grid.in(-3, 7).empty());
    EXPECT_TRUE(grid.in(1000, 1000).empty());
}

}  // namespace
}  // namespace talvero::fast
