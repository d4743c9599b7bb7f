#include "physics/fast/fixed_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvero::fast {

// Why a body a block skips is skipped by every circle of the block.
//
// A block is tested as one circle of the largest radius R at its centre c, with the slack S
// widened by h, its half-width plus half-height: a centre p in the block is within h of c in
// the L1 norm, so within h in the Euclidean norm too. Both skip tests only get surer as the
// centre comes nearer to c, the radius shrinks and the slack narrows: with p for c, r <= R and
// s <= S,
// - circles: the distance of the centres drops by at most |p - c| <= h, and the reach
//   (R + rb) * allowance + S + h by at least h;
// - lines: the distance from the line drops by at most h, and so does `across` once S + h is
//   taken off; `reach`, |vx| + |vy| + slack, grows by at most the L1 offset h, less than the
//   slack shrinks; `along` moves by at most h, less than the end margin shrinks.
// So every inequality that holds for the block holds, exactly, for the circle. The tests
// compute in double, with errors of about 2^-50 of the coordinates, and take the block's
// centre as floats: the block's slack also covers that rounding and the float centre's own
// offset, and then a body the block skips is skipped by the circle's test as computed.

namespace {

// How much more than the fixed bodies' box the grid covers on each side, as a part of the
// box's extent along that axis (beyond the reach of a circle touching a body): the circles
// come and go around the walls, above an open container and out at its ends.
constexpr double grownBy = 0.25;

}  // namespace

void FixedIndex::clear() {
    offsets_.clear();
    bodies_.clear();
    radius_ = 0.0f;
    slack_ = -1.0f;
}

void FixedIndex::build(std::span<const Body> bodies, std::span<const WallLine> lines, float radius,
                       float slack) {
    clear();
    if (!(radius >= radiusMin && radius <= radiusMax && slack >= 0.0f && moderate(slack))) return;
    // The box of the bodies the skip tests can reason about; the others are never skipped,
    // and so are listed in every cell.
    double left = std::numeric_limits<double>::infinity(), right = -left;
    double top = left, bottom = right;
    const auto cover = [&](double x0, double y0, double x1, double y1) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    };
    for (std::size_t f = 0; f < bodies.size(); ++f) {
        const Body& b = bodies[f];
        if (b.kind == Segment && lines[f].usable) {
            const double x1 = double{b.startX} + double{b.dx};
            const double y1 = double{b.startY} + double{b.dy};
            cover(std::min<double>(b.startX, x1), std::min<double>(b.startY, y1),
                  std::max<double>(b.startX, x1), std::max<double>(b.startY, y1));
        } else if (b.kind == Circle && moderate(b.x) && moderate(b.y) && moderate(b.radius)) {
            cover(double{b.x} - b.radius, double{b.y} - b.radius, double{b.x} + b.radius,
                  double{b.y} + b.radius);
        }
    }
    if (!(left <= right)) return;
    const double reach = double{radius} * distanceAllowance + double{slack};
    const double growX = reach + grownBy * (right - left);
    const double growY = reach + grownBy * (bottom - top);
    // Only gridded centres look anything up.
    const double bound = coordinateBound;
    left = std::max(left - growX, -bound);
    right = std::min(right + growX, bound);
    top = std::max(top - growY, -bound);
    bottom = std::min(bottom + growY, bound);
    const double width = right - left, height = bottom - top;
    if (!(width > 0.0 && height > 0.0)) return;
    // Square cells, no more along either axis than the cap, and not much smaller than a
    // circle's reach: smaller ones would barely shorten the lists.
    const double cells = static_cast<double>(cellsMost);
    size_ = std::max({std::sqrt(width * height / cells), width / cells, height / cells, reach});
    inverseSize_ = 1.0 / size_;
    x0_ = left;
    y0_ = top;
    const auto columns = static_cast<std::int32_t>(std::ceil(width * inverseSize_));
    const auto rows = static_cast<std::int32_t>(std::ceil(height * inverseSize_));
    columns_ = columns;
    rows_ = rows;
    radius_ = radius;
    slack_ = slack;
    const double largest = std::max(
        {std::fabs(left), std::fabs(right), std::fabs(top), std::fabs(bottom), width, height});
    rounding_ = 0x1p-30 * (4.0 * largest + reach + 1.0);

    const auto count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    cellFirst_.assign(count, 0);
    cellCount_.assign(count, 0);
    listedAt_.clear();
    stack_.clear();
    for (std::size_t f = 0; f < bodies.size(); ++f)
        stack_.push_back(static_cast<std::int32_t>(f));
    buildBodies_ = bodies;
    buildLines_ = lines;
    split(0, columns, 0, rows, 0, bodies.size());
    buildBodies_ = {};
    buildLines_ = {};

    offsets_.resize(count + 1);
    bodies_.reserve(listedAt_.size());
    for (std::size_t cell = 0; cell < count; ++cell) {
        offsets_[cell] = static_cast<std::uint32_t>(bodies_.size());
        const auto first = listedAt_.begin() + cellFirst_[cell];
        bodies_.insert(bodies_.end(), first, first + cellCount_[cell]);
    }
    offsets_[count] = static_cast<std::uint32_t>(bodies_.size());
}

void FixedIndex::split(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                       std::size_t from, std::size_t count) {
    const double cx = x0_ + 0.5 * (x0 + x1) * size_;
    const double cy = y0_ + 0.5 * (y0 + y1) * size_;
    const Vec2 centre{static_cast<float>(cx), static_cast<float>(cy)};
    const double h = 0.5 * ((x1 - x0) + (y1 - y0)) * size_;
    const double slack = double{slack_} + h + std::fabs(cx - double{centre.x}) +
                         std::fabs(cy - double{centre.y}) + rounding_;
    const std::size_t kept = stack_.size();
    for (std::size_t k = from; k < from + count; ++k) {
        const auto f = static_cast<std::size_t>(stack_[k]);
        if (!fixedOutOfReach(buildBodies_[f], buildLines_[f], centre, radius_, slack))
            stack_.push_back(stack_[k]);
    }
    const std::size_t survivors = stack_.size() - kept;
    if (survivors == 0) return;
    if (x1 - x0 == 1 && y1 - y0 == 1) {
        const auto cell = static_cast<std::size_t>(y0) * static_cast<std::size_t>(columns_) +
                          static_cast<std::size_t>(x0);
        cellFirst_[cell] = static_cast<std::uint32_t>(listedAt_.size());
        cellCount_[cell] = static_cast<std::uint32_t>(survivors);
        listedAt_.insert(listedAt_.end(), stack_.begin() + static_cast<std::ptrdiff_t>(kept),
                         stack_.end());
    } else if (x1 - x0 >= y1 - y0) {
        const std::int32_t middle = x0 + (x1 - x0) / 2;
        split(x0, middle, y0, y1, kept, survivors);
        split(middle, x1, y0, y1, kept, survivors);
    } else {
        const std::int32_t middle = y0 + (y1 - y0) / 2;
        split(x0, x1, y0, middle, kept, survivors);
        split(x0, x1, middle, y1, kept, survivors);
    }
    stack_.resize(kept);
}

}  // namespace talvero::fast
