// The check that the strip walk's lists are whole, for the tests of lists kept from run to run:
// the lists are made again piece by piece, and each piece left out shows here, while the walk
// itself may go on for many steps before two circles that are not listed touch.
#include <algorithm>
#include <vector>

#include "physics/bits.h"
#include "physics/fast/reach.h"
#include "physics/fast/strip_walk.h"

namespace talvero::fast {

bool StripWalk::listsWhole(const Candidates& c) const {
    if (!listed_) return false;
    const std::size_t n = start_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 at = carriedStart(start_[i]);
        if (beyond(i) || !sameBits(at.x, at_[i].x) || !sameBits(at.y, at_[i].y)) return false;
    }
    // Every later circle and fixed body within reach, and per circle the turns that reach it.
    std::vector<std::vector<std::uint32_t>> turnsReaching(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!apart(start_[i], movers_[i].radius, start_[j], movers_[j].radius,
                       double{slack_[i]} + double{slack_[j]}) &&
                !listsLater(i, static_cast<std::uint32_t>(j))) {
                return false;
            }
        }
        // The fixed list serves a circle within its slack of its carried start while that lies
        // within its room of where the list was made.
        const double fx = double{at_[i].x} - double{fixedAt_[i].x};
        const double fy = double{at_[i].y} - double{fixedAt_[i].y};
        if (fx * fx + fy * fy > double{fixedRoom_[i]} * double{fixedRoom_[i]}) return false;
        const Share& fixedBy = *shares_[lists_[i].fixedBy];
        const auto first = fixedBy.fixed.begin() + lists_[i].fixed;
        const auto last = fixedBy.fixed.begin() + lists_[i].fixedEnd;
        bool fixedHeld = true;
        c.forFixedNear(
            fixedAt_[i], movers_[i].radius, slack_[i] + fixedRoom_[i],
            [&](std::int32_t f) { fixedHeld = fixedHeld && std::find(first, last, f) != last; });
        if (!fixedHeld) return false;
        const Share& listed = *shares_[lists_[i].listedBy];
        turnsReaching[i].push_back(static_cast<std::uint32_t>(i));
        for (std::uint32_t k = lists_[i].later; k < lists_[i].laterEnd; ++k) {
            const auto j = static_cast<std::size_t>(listed.later[k].index);
            turnsReaching[j].push_back(static_cast<std::uint32_t>(i));
        }
    }
    for (const auto& turns : turnsReaching) {
        for (const std::uint32_t i : turns) {
            for (const std::uint32_t k : turns) {
                if (owner_[i] != owner_[k] && !waitsFor(i, k)) return false;
            }
        }
    }
    return true;
}

}  // namespace talvero::fast
