// A palette for a run of frames: at most N colours chosen by median cut of the colours the
// frames hold, each counted once per pixel, and the entry every counted colour maps to.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/image.h"

namespace talvero::tools {

using Rgb = std::array<std::uint8_t, 3>;

// How often each colour (0xRRGGBB) occurs in the frames added.
class ColourCounts {
  public:
    void add(const platform::Image& frame);
    const std::unordered_map<std::uint32_t, std::uint64_t>& counts() const { return counts_; }

  private:
    std::unordered_map<std::uint32_t, std::uint64_t> counts_;
};

struct Palette {
    std::vector<Rgb> colours;
    std::unordered_map<std::uint32_t, std::uint8_t> entryOf;  // for every counted colour
    int largestError = 0;  // the largest difference in one channel, colour to its entry
};

// Splits the colour cube, box by box, until there are `size` boxes (1 to 256) or every box
// holds one colour: each time the box with the widest range in one channel, at the middle of
// that range, so that no colour lies far from its box's entry. An entry is its box's mean,
// weighted by the counts, so the colours most pixels have (the black background) keep their
// value.
Palette medianCut(const ColourCounts& counts, int size);

inline std::uint32_t packRgb(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

}  // namespace talvero::tools
