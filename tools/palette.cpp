/*
 * Reduces the colours counted over a run of frames to a small palette. Counts build up per packed
 * colour across calls to add; medianCut then copies them into one sorted vector. A box is an index
 * range of that vector, and a split reorders only the colours inside its range, so the boxes stay
 * disjoint and together cover the whole vector. Each final box gives one palette entry, and the
 * colours in it map to that entry.
 */
#include "tools/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace talvero::tools {
namespace {

struct Counted {
    Rgb colour;
    std::uint64_t count;
};

// Colours [begin, end) of the sorted list, and their range in each channel.
struct Box {
    std::size_t begin, end;
    Rgb low, high;
};

Box boxOver(const std::vector<Counted>& colours, std::size_t begin, std::size_t end) {
    // The bounds start inverted, so the first colour sets both; an empty range would keep low
    // above high.
    Box box{begin, end, {255, 255, 255}, {0, 0, 0}};
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            box.low[c] = std::min(box.low[c], colours[i].colour[c]);
            box.high[c] = std::max(box.high[c], colours[i].colour[c]);
        }
    }
    return box;
}

int widestChannel(const Box& box) {
    int widest = 0;
    for (int c = 1; c < 3; ++c) {
        // Strictly greater, so a tie goes to the earlier channel.
        if (box.high[c] - box.low[c] > box.high[widest] - box.low[widest]) widest = c;
    }
    return widest;
}

int range(const Box& box) {
    const int c = widestChannel(box);
    return box.high[c] - box.low[c];
}

}  // namespace

void ColourCounts::add(const platform::Image& frame) {
    // packRgb reads three bytes from i, so the size must be a multiple of 3.
    for (std::size_t i = 0; i < frame.rgb.size(); i += 3)
        ++counts_[packRgb(&frame.rgb[i])];
}

Palette medianCut(const ColourCounts& counts, int size) {
    std::vector<Counted> colours;
    colours.reserve(counts.counts().size());
    for (const auto& [packed, count] : counts.counts()) {
        // Undoes packRgb: the casts keep the low byte, so 0x102030 gives 0x10, 0x20, 0x30.
        colours.push_back(
            {{std::uint8_t(packed >> 16), std::uint8_t(packed >> 8), std::uint8_t(packed)}, count});
    }
    // A fixed order, so that the palette does not depend on the hash table's.
    std::sort(colours.begin(), colours.end(),
              [](const Counted& a, const Counted& b) { return a.colour < b.colour; });

    std::vector<Box> boxes;
    if (!colours.empty()) boxes.push_back(boxOver(colours, 0, colours.size()));
    while (boxes.size() < std::size_t(size)) {
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [](const Box& a, const Box& b) { return range(a) < range(b); });
        // The widest box holds a single colour, so no box can be split and the palette stays
        // smaller than size.
        if (range(*widest) == 0) break;
        const int c = widestChannel(*widest);
        // With low 10 and high 13 the middle is 11: 10 and 11 go left, 12 and 13 right.
        const int middle = (widest->low[c] + widest->high[c]) / 2;
        const auto first = colours.begin() + std::ptrdiff_t(widest->begin);
        const auto last = colours.begin() + std::ptrdiff_t(widest->end);
        // low <= middle < high, so both halves hold at least one colour.
        const auto split = std::stable_partition(
            first, last, [&](const Counted& counted) { return counted.colour[c] <= middle; });
        const std::size_t at = std::size_t(split - colours.begin());
        // Saved before the left half overwrites the box and its end.
        const std::size_t end = widest->end;
        *widest = boxOver(colours, widest->begin, at);
        // Must come last: push_back may reallocate boxes and leave widest dangling.
        boxes.push_back(boxOver(colours, at, end));
    }

    Palette palette;
    for (const Box& box : boxes) {
        std::array<double, 3> sum{};
        // Values 0 counted 99 times and 40 counted once average 0.4, which rounds to 0.
        double total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[c] += double(colours[i].colour[c]) * double(colours[i].count);
            total += double(colours[i].count);
        }
        Rgb entry;
        for (int c = 0; c < 3; ++c)
            entry[c] = std::uint8_t(std::lround(sum[c] / total));
        // Taken before the push; at most 256 boxes keep it within 8 bits.
        const auto index = std::uint8_t(palette.colours.size());
        palette.colours.push_back(entry);
        for (std::size_t i = box.begin; i < box.end; ++i) {
            palette.entryOf[packRgb(colours[i].colour.data())] = index;
            for (int c = 0; c < 3; ++c) {
                palette.largestError =
                    std::max(palette.largestError, std::abs(colours[i].colour[c] - entry[c]));
            }
        }
    }
    return palette;
}

}  // namespace talvero::tools
