// An offscreen 1000 × 700 surface on a fresh empty world, with read-back of what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/image.h"
#include "platform/surface.h"
#include "testing/world_fixture.h"

namespace talvero {

using Rgb = std::array<std::uint8_t, 3>;

constexpr int surfaceW = 1000;
constexpr int surfaceH = 700;

// Pixels lie row by row, three bytes each, with no padding between rows: in an image 1000 wide,
// (2, 1) starts at byte (1 * 1000 + 2) * 3 = 3006. Nothing is range-checked, so x and y must lie
// inside the image.
inline Rgb pixelAt(const platform::Image& image, int x, int y) {
    const std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

inline void setPixel(platform::Image& image, int x, int y, Rgb value) {
    std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    p[0] = value[0];
    p[1] = value[1];
    p[2] = value[2];
}

// The vector's bytes start as zero, which is what makes the image black.
inline platform::Image blackImage(int width = surfaceW, int height = surfaceH) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
}

// The first few pixels where two frames differ, for a readable failure.
inline testing::AssertionResult sameFrame(const platform::Image& got, const platform::Image& want) {
    // Must come before the loop, which takes its bounds from got alone and indexes both images
    // with them.
    if (got.width != want.width || got.height != want.height) {
        return testing::AssertionFailure() << "sizes differ";
    }
    int differences = 0;
    // Starts as a failure so that differences can be streamed into it as they are found; it is
    // dropped if there are none.
    testing::AssertionResult result = testing::AssertionFailure();
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            const Rgb g = pixelAt(got, x, y);
            const Rgb w = pixelAt(want, x, y);
            if (g == w) continue;
            // The count goes up for every differing pixel, but only the first eight are listed:
            // with 20 differences, eight lines and then "20 pixels differ".
            if (differences++ < 8) {
                result << "\n(" << x << ", " << y << "): got " << int(g[0]) << "," << int(g[1])
                       << "," << int(g[2]) << " want " << int(w[0]) << "," << int(w[1]) << ","
                       << int(w[2]);
            }
        }
    }
    if (differences == 0) return testing::AssertionSuccess();
    return result << "\n" << differences << " pixels differ";
}

class RenderTest : public WorldTest {
  protected:
    void SetUp() override {
        std::string error;
        surface = platform::openOffscreenSurface(surfaceW, surfaceH, error);
        ASSERT_NE(surface, nullptr) << error;
    }
    void TearDown() override { platform::closeSurface(surface); }

    platform::Image frame() {
        platform::Image image;
        std::string error;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a
        // failed read is recorded and the image is still returned.
        EXPECT_TRUE(platform::readSurfacePixels(*surface, image, error)) << error;
        return image;
    }

    platform::Surface* surface = nullptr;
};

}  // namespace talvero
