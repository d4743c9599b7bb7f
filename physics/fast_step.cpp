#include "physics/fast_step.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "physics/bits.h"
#include "physics/circle_contact.h"
#include "physics/step.h"
#include "physics/wall.h"

// How the fast step stays exact
//
// The all-pairs walk calls, in each pass and for each moving circle A in list order, the
// contact of A with every fixed body and then with every later moving circle. A call on a pair
// that does not touch changes nothing, so leaving it out changes nothing either: the fast step
// makes exactly the calls of the walk, in its order, except those it can prove to be no-ops.
//
// The proof is a candidate list built from anchored positions. Each gridded circle has an
// anchor (its centre when it was last listed) and a drift limit; a pair is left off the lists
// only when the skip tests below hold for every pair of positions within the two drift limits
// of the anchors. After every call the circles it may have moved are checked against their
// anchors; one that has drifted as far as its limit is anchored again on its own: its own
// lists are made afresh and it is added to the lists of the earlier circles it may now touch.
// The walk then resumes after the call it has just made. So at the moment of every left-out
// call both bodies are within their limits and the call would have found nothing. Entries
// that no longer can touch stay on the lists until the next full build; they only cost a test.
//
// On top of the lists, each call is preceded by a test at the moment itself: mayOverlap for two
// circles, clearOfWall for a wall, each skipping only what the call would find nothing in.
//
// The lists outlive a step as long as the same bodies are there with the same radii and fixed
// shapes; circles that drifted in between are anchored again before the first pass.
//
// When most circles need anchoring again at every step (free fall, a falling mass meeting a
// ramp), anchored lists would be remade all the time. Such steps take the present-cell walk
// instead: a grid keeps every gridded circle in the cell of its present centre, brought up to
// date after every call, with cells just wider than two of the largest radii so that circles
// that overlap lie in neighbouring cells. Circle A gathers the later circles of the nine cells
// around its cell and walks them in list order; a circle left out was outside those cells at
// the gathering and has not moved since (in A's turn only A and the circles it meets move),
// so it cannot touch A. Whenever a call takes A to another cell, the gathering is made again
// for the circles after the one just handled. Only the fixed lists stay anchored, checked as
// each circle's turn comes, and made for a wider slack. Each step picks its walk from the
// anchorings of the step before.
//
// Two more skips need no geometry at all, since a call is a function of the two bodies alone.
// A pass that changed nothing hands the next pass the very state it saw, so the remaining
// passes change nothing either. And in the present-cell walk a turn that changed nothing,
// of a circle near which no circle has changed since, would make the same calls on the same
// bodies: it is left out whole. Changes are compared bit for bit (the anchored walk counts
// every pair call as a change, which only ever ends fewer passes).
//
// Circles with huge or non-finite coordinates, and radii outside [1, 4096], are "loose": they
// are on every list they can be on, and the tests never have to reason about them.
//
// Rounding bounds. u = 2^-24 is the unit roundoff of float32; the contact code computes in
// float32 and the skip tests in double, whose own error (about 2^-50 relative) is far below
// the margins used.
//
// Circles: circleContactTime overlaps when sqrt(dx*dx + dy*dy) - (ra + rb) < 0 in float32.
// With D the exact distance of the centres, the float distance is at least D(1 - 4u) and the
// float radius sum at most R(1 + u). So D >= R(1 + 2^-20) leaves float distance >= float sum:
// no overlap. Positions bounded by 2^24 and R >= 1 keep squares clear of overflow and keep the
// larger square clear of underflow.
//
// Segments: intersectSegmentCircle has a hit only if its disc (b*b - 4ac) / (4a*a) is >= 0 and
// then only for a root in [0, 1]. With w = start - centre, d the delta, L = |d|, r the radius:
// exactly, b*b - 4ac = 4 L^2 (r^2 - D^2), D the distance of the centre from the segment's line.
// Bounding each rounding (first order, products and sums each within u relative of their
// operands' magnitudes, |w.d| <= |w| L):
//     |computed - exact| <= 68u L^2 |w|^2 + 24u L^2 r^2 <= 4 L^2 * 17u (|w|^2 + r^2),
// so D^2 >= r^2 + 2^-17 (|w|^2 + r^2) (2^-17 = 128u, seven times the bound) makes the
// computed numerator negative, and the division by 4a^2 > 0 keeps its sign (no underflow for
// the bounded values and r >= 1): disc < 0, no hit. For the ends: the computed roots are
// h ± s with h within 3.1u(|tau| + |w|/L) of the centre's parameter tau on the line and
// s <= (r + sqrt(17u)(|w| + r))(1 + 4u) / L; so a centre beyond the end by more than
// r + 2^-8 (|w| + r + L) along the segment has both roots above 1 (before the start: both
// below 0), with room to spare for the final roundings. No root in the window: no hit.

namespace talvero {

namespace {

// Anchorings per circle in a step above which the next step takes the present-cell walk, and
// below which it goes back to the anchored lists. The present-cell walk costs about the same
// whatever the circles do; the anchored lists cost little more than the contacts until most
// circles need anchoring again every step, as in free fall or a pile landing.
constexpr double presentCellsAbove = 0.9;
constexpr double presentCellsBelow = 0.8;
// The present-cell walk also goes back when more than one circle in `presentCellsOutside` is
// off the flat part of its grid, and is then not taken again for `presentCellsPause` steps:
// circles spread thin far and wide (a stream of balls falling out of a container) cost it a
// hash look-up at every turn, and the anchored lists only one anchoring a step.
constexpr std::size_t presentCellsOutside = 4;
// In the present-cell walk the fixed lists allow this many times the drift limit; the
// anchorings still count drifts as far as the limit itself.
constexpr float presentFixedSlack = 8.0f;
constexpr std::uint64_t presentCellsPause = 64;
CandidateWalk chosenWalk = CandidateWalk::automatic;

// How far a gridded circle may drift from its anchor before it is anchored again: its own
// limit, from its speed when anchored, so that fast circles are not anchored again at every
// contact and resting ones keep their lists short.
float minDrift = defaultSmallestDrift;
float maxDrift = defaultLargestDrift;
// The float test |p - anchor|^2 < limit^2 can err by 4u relative; the shrink makes it err only
// towards anchoring again.
constexpr float driftShrink = 1.0f - 1.0f / 65536.0f;

// Circles within these bounds are gridded; all others are loose.
constexpr float coordinateBound = 8388608.0f;  // 2^23
constexpr float radiusMin = 1.0f;
constexpr float radiusMax = 4096.0f;

// The skip tests' own validity bounds: every value finite and moderate.
constexpr double valueBound = 16777216.0;  // 2^24

// The relative allowance for the float distance and radius sum of circleContactTime.
constexpr double distanceAllowance = 1.0 + 0x1p-20;

bool moderate(double value) {
    return std::fabs(value) <= valueBound;
}

bool gridded(const Body& body) {
    return std::fabs(body.x) <= coordinateBound && std::fabs(body.y) <= coordinateBound &&
           body.radius >= radiusMin && body.radius <= radiusMax;
}

float driftLimit(const Body& body) {
    // fmin drops a NaN speed: such a circle gets the widest limit.
    return std::fmin(maxDrift, minDrift + 2.0f * std::fmax(std::fabs(body.vx), std::fabs(body.vy)));
}

// circlesOutOfReach for values known to be moderate, without the square root.
bool apart(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack) {
    const double ex = double{a.x} - double{b.x};
    const double ey = double{a.y} - double{b.y};
    const double reach = (double{radiusA} + double{radiusB}) * distanceAllowance + slack;
    return ex * ex + ey * ey >= reach * reach;
}

// False only when circleContactTime(a, b) is sure to report no overlap: it computes
// s = dx*dx + dy*dy in float exactly like this and overlaps when sqrt(s) < sum = a.r + b.r,
// and sqrt(s) >= sum whenever s > sum^2. The allowance keeps the test safe under any
// evaluation order of s. A NaN gives true, and the call decides.
bool mayOverlap(const Body& a, const Body& b) {
    const float ex = a.x - b.x;
    const float ey = a.y - b.y;
    const float s = ex * ex + ey * ey;
    const float sum = a.radius + b.radius;
    // (sum * sum) * (1 + 2^-20) in float is at least sum^2 (1 + 2^-20 - 2^-23) > sum^2.
    return !(s >= (sum * sum) * 1.00000095f);
}

// What a contact call may change of a circle, bit for bit.
struct Motion {
    std::uint32_t x, y, vx, vy;
    bool operator==(const Motion&) const = default;
};
Motion motionOf(const Body& b) {
    return {bitCast<std::uint32_t>(b.x), bitCast<std::uint32_t>(b.y), bitCast<std::uint32_t>(b.vx),
            bitCast<std::uint32_t>(b.vy)};
}

// The shape fields of a fixed body, which decide its skip tests.
bool sameShape(const Body& a, const Body& b) {
    return a.kind == b.kind && sameBits(a.x, b.x) && sameBits(a.y, b.y) &&
           sameBits(a.radius, b.radius) && sameBits(a.startX, b.startX) &&
           sameBits(a.startY, b.startY) && sameBits(a.dx, b.dx) && sameBits(a.dy, b.dy);
}

// Cells in hash tables go by their coordinates, packed into one key. Coordinates within
// +-2^29 are offset into [0, 2^31), so that no key equals the empty marker.
constexpr std::uint64_t emptyCellKey = ~std::uint64_t{0};
std::uint64_t cellKey(std::int32_t x, std::int32_t y) {
    constexpr std::int64_t offset = std::int64_t{1} << 30;
    return (static_cast<std::uint64_t>(x + offset) << 32) | static_cast<std::uint64_t>(y + offset);
}
// A key's first slot in a table of 2^(64 - shift) slots.
std::size_t cellHome(std::uint64_t key, int shift) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> shift);
}

// Gridded circles by the cell of their anchor, in a hash table of cells so that circles far
// from the rest cost nothing; each cell holds its circles in a linked list.
class CellTable {
  public:
    void reset(std::size_t circles, double cellSize);
    void insert(std::int32_t circle, Vec2 anchor);
    void remove(std::int32_t circle);
    std::int32_t cellX(std::int32_t circle) const { return cellX_[index(circle)]; }
    std::int32_t cellY(std::int32_t circle) const { return cellY_[index(circle)]; }
    // Calls visit(j) for every circle j in cell (x, y).
    template <class Visit>
    void forEachIn(std::int32_t x, std::int32_t y, Visit&& visit) const {
        const std::int32_t slot = find(key(x, y));
        if (slot < 0) return;
        for (std::int32_t j = slots_[index(slot)].head; j >= 0; j = next_[index(j)])
            visit(j);
    }

  private:
    static constexpr std::uint64_t empty = emptyCellKey;
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }
    // Cell coordinates stay within +-2^22.
    static std::uint64_t key(std::int32_t x, std::int32_t y) { return cellKey(x, y); }
    std::size_t home(std::uint64_t k) const { return cellHome(k, shift_); }
    std::int32_t find(std::uint64_t k) const;
    std::int32_t findOrAdd(std::uint64_t k);
    void link(std::int32_t circle, std::int32_t slot);
    void grow();

    double cellSize_ = 1.0;
    int shift_ = 60;
    std::size_t used_ = 0;
    // A cell's key and its first circle (-1 for none) side by side: one probe, one cache line.
    struct Slot {
        std::uint64_t key;
        std::int32_t head;
    };
    std::vector<Slot> slots_;
    std::vector<std::int32_t> slot_, next_, previous_, cellX_, cellY_;  // per circle
};

void CellTable::reset(std::size_t circles, double cellSize) {
    cellSize_ = cellSize;
    std::size_t capacity = 16;
    shift_ = 60;
    while (capacity < 4 * circles) {
        capacity *= 2;
        --shift_;
    }
    used_ = 0;
    slots_.assign(capacity, {empty, -1});
    slot_.assign(circles, -1);
    next_.assign(circles, -1);
    previous_.assign(circles, -1);
    cellX_.assign(circles, 0);
    cellY_.assign(circles, 0);
}

std::int32_t CellTable::find(std::uint64_t k) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home(k);; slot = (slot + 1) & mask) {
        if (slots_[slot].key == k) return static_cast<std::int32_t>(slot);
        if (slots_[slot].key == empty) return -1;
    }
}

std::int32_t CellTable::findOrAdd(std::uint64_t k) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = home(k);
    while (slots_[slot].key != empty && slots_[slot].key != k)
        slot = (slot + 1) & mask;
    if (slots_[slot].key == empty) {
        slots_[slot].key = k;
        ++used_;
    }
    return static_cast<std::int32_t>(slot);
}

void CellTable::link(std::int32_t circle, std::int32_t slot) {
    const std::size_t u = index(circle);
    slot_[u] = slot;
    previous_[u] = -1;
    next_[u] = slots_[index(slot)].head;
    if (next_[u] >= 0) previous_[index(next_[u])] = circle;
    slots_[index(slot)].head = circle;
}

// Twice the slots; only the cells that hold circles are kept.
void CellTable::grow() {
    slots_.assign(slots_.size() * 2, {empty, -1});
    --shift_;
    used_ = 0;
    for (std::size_t u = 0; u < slot_.size(); ++u) {
        if (slot_[u] < 0) continue;
        const auto circle = static_cast<std::int32_t>(u);
        link(circle, findOrAdd(key(cellX_[u], cellY_[u])));
    }
}

void CellTable::insert(std::int32_t circle, Vec2 anchor) {
    const std::size_t u = index(circle);
    // |anchor| <= 2^23 and a cell size above 2 keep cell coordinates well inside int32.
    cellX_[u] = static_cast<std::int32_t>(std::floor(anchor.x / cellSize_));
    cellY_[u] = static_cast<std::int32_t>(std::floor(anchor.y / cellSize_));
    slot_[u] = -1;  // not linked while the table may grow
    link(circle, findOrAdd(key(cellX_[u], cellY_[u])));
}

void CellTable::remove(std::int32_t circle) {
    const std::size_t u = index(circle);
    if (slot_[u] < 0) return;
    if (previous_[u] >= 0) {
        next_[index(previous_[u])] = next_[u];
    } else {
        slots_[index(slot_[u])].head = next_[u];
    }
    if (next_[u] >= 0) previous_[index(next_[u])] = previous_[u];
    slot_[u] = -1;
}

// Gridded circles by the cell of their present centre. The cells are squares of one lattice;
// those over the region where most circles are lie in a flat array, the others (around a ball
// flung out of the container, or a stream of them falling) in a hash table, so that no spread
// of circles makes cells larger or crowds them. Circles closer than a cell in both axes lie in
// neighbouring cells.
//
// Each cell also keeps the time of the last change of any circle now in it, on the change
// clock, so that a turn can tell whether anything near it has changed since.
class PresentGrid {
  public:
    // Drops every circle and makes ready for `circles` circles with cells `cellSize` wide. The
    // flat array is laid out afresh unless it still covers all but a few of `centres`.
    // Stamps count from `now`.
    void start(std::size_t circles, double cellSize, const std::vector<Vec2>& centres,
               std::uint64_t now);
    void insert(std::int32_t circle, Vec2 position);
    void remove(std::int32_t circle);
    // Moves a listed circle to the cell of `position`; true when that is another cell.
    bool update(std::int32_t circle, Vec2 position);
    // How many circles are in cells off the flat array, where each look-up costs a probe.
    std::size_t heldOutside() const { return heldOutside_; }
    void stamp(std::int32_t circle, std::uint64_t time) {
        const std::uint64_t since = time - stampBase_;
        if (since > ~std::uint32_t{0}) full_ = true;
        cell(x_[index(circle)], y_[index(circle)]).stamp = static_cast<std::uint32_t>(since);
    }
    // The latest stamp of the cells around the circle's cell. A stamp left from an earlier
    // step may read as any time, which only ever makes a turn look less quiet than it is:
    // every turn of this step came after it.
    std::uint64_t latestAround(std::int32_t circle) const {
        if (full_) return ~std::uint64_t{0};
        std::uint32_t latest = 0;
        forCellsAround(circle, [&](const Cell& c) { latest = std::max(latest, c.stamp); });
        return stampBase_ + latest;
    }
    // The circles after `last` in the cells around the circle's cell, in no order: those in
    // cell slots go to `slots` (room for slotsAround), and their count is returned; the few
    // beyond the slots of their cell are appended to `more`.
    static constexpr std::size_t slotsAround = 27;
    std::size_t after(std::int32_t circle, std::int32_t last, std::int32_t* slots,
                      std::vector<std::int32_t>& more) const {
        std::size_t n = 0;
        forCellsAround(circle, [&](const Cell& c) {
            // An empty slot holds -1, never after `last`: the slots take no branches.
            for (const std::int32_t j : c.slot) {
                slots[n] = j;
                n += j > last ? 1 : 0;
            }
            for (std::int32_t j = c.more; j >= 0; j = next_[index(j)]) {
                if (j > last) more.push_back(j);
            }
        });
        return n;
    }

  private:
    // A cell holds its first circles in slots (-1 for an empty one) and any further ones in a
    // linked list: most cells hold one or two circles, and reading three slots costs less than
    // following a list of unknown length.
    struct Cell {
        std::array<std::int32_t, 3> slot{-1, -1, -1};
        std::int32_t more = -1;   // the first circle beyond the slots, -1 for none
        std::uint32_t stamp = 0;  // since stampBase_
    };
    static constexpr std::int32_t inList = 3;  // the slot of a circle beyond the slots
    static constexpr std::uint64_t emptyKey = emptyCellKey;
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }

    // The cell coordinates of a gridded centre. With |centre| <= 2^23, an origin within the
    // same bounds and cells at least 2 wide, the scaled values stay within +-2^23: the offset
    // makes them positive, so that truncation floors them, and every step keeps them exact to
    // about 2^-27 of a cell, far below the margin the cell size leaves.
    static std::int32_t floorScaled(double scaled) {
        constexpr double offset = 0x1p25;
        return static_cast<std::int32_t>(static_cast<std::int64_t>(scaled + offset) -
                                         (std::int64_t{1} << 25));
    }
    std::pair<std::int32_t, std::int32_t> cellAt(Vec2 p) const {
        return {floorScaled((double{p.x} - originX_) * inverse_),
                floorScaled((double{p.y} - originY_) * inverse_)};
    }
    bool inFlat(std::int32_t x, std::int32_t y) const {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
               static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_);
    }
    std::size_t flatIndex(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    static std::uint64_t key(std::int32_t x, std::int32_t y) { return cellKey(x, y); }
    std::size_t home(std::uint64_t k) const { return cellHome(k, outerShift_); }
    // Cell (x, y), made on first use.
    Cell& cell(std::int32_t x, std::int32_t y) {
        return inFlat(x, y) ? flat_[flatIndex(x, y)] : outerCell(x, y);
    }
    // Cell (x, y) for reading: an empty one where none was made.
    const Cell& peek(std::int32_t x, std::int32_t y) const {
        return inFlat(x, y) ? flat_[flatIndex(x, y)] : outerPeek(x, y);
    }
    Cell& outerCell(std::int32_t x, std::int32_t y);
    const Cell& outerPeek(std::int32_t x, std::int32_t y) const;
    void resetOuter(std::size_t capacity);
    void layOut(std::size_t circles, double cellSize, const std::vector<Vec2>& centres);

    // Calls visit(cell) for the nine cells around a circle's cell.
    template <class Visit>
    void forCellsAround(std::int32_t circle, Visit&& visit) const {
        const std::int32_t x = x_[index(circle)];
        const std::int32_t y = y_[index(circle)];
        if (x > 0 && y > 0 && x + 1 < width_ && y + 1 < height_) {
            const auto w = static_cast<std::size_t>(width_);
            for (std::size_t row = flatIndex(x - 1, y - 1), k = 0; k < 3; ++k, row += w) {
                visit(flat_[row]);
                visit(flat_[row + 1]);
                visit(flat_[row + 2]);
            }
            return;
        }
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx)
                visit(peek(x + dx, y + dy));
        }
    }

    double cellSize_ = 0.0, originX_ = 0.0, originY_ = 0.0, inverse_ = 1.0;
    std::int32_t width_ = 0, height_ = 0;
    std::vector<Cell> flat_;
    // The cells off the flat array, by open addressing on their keys.
    std::vector<std::uint64_t> keys_;
    std::vector<Cell> outer_;
    std::size_t outerUsed_ = 0;
    int outerShift_ = 58;
    std::vector<float> spread_;  // for laying out the flat array
    // Per circle: its cell, its slot there (or inList), its neighbours in the cell's list, and
    // whether it is in the grid at all.
    std::vector<std::int32_t> x_, y_, slot_, next_, previous_;
    std::vector<unsigned char> held_;
    std::size_t heldOutside_ = 0;  // circles in cells off the flat array
    // Cells keep 32-bit stamps, counted from the step's start; a step that runs out of them
    // (over 4 billion changes) has no quiet turns left.
    std::uint64_t stampBase_ = 0;
    bool full_ = false;
};

void PresentGrid::resetOuter(std::size_t capacity) {
    std::size_t size = 64;
    outerShift_ = 58;
    while (size < capacity) {
        size *= 2;
        --outerShift_;
    }
    keys_.assign(size, emptyKey);
    outer_.assign(size, Cell{});
    outerUsed_ = 0;
}

PresentGrid::Cell& PresentGrid::outerCell(std::int32_t x, std::int32_t y) {
    if (2 * (outerUsed_ + 1) > keys_.size()) {
        // Twice the room: every cell is kept, with its circles and stamp.
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<Cell> cells = std::move(outer_);
        resetOuter(2 * keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == emptyKey) continue;
            std::size_t slot = home(keys[k]);
            while (keys_[slot] != emptyKey)
                slot = (slot + 1) & (keys_.size() - 1);
            keys_[slot] = keys[k];
            outer_[slot] = cells[k];
            ++outerUsed_;
        }
    }
    const std::uint64_t k = key(x, y);
    std::size_t slot = home(k);
    while (keys_[slot] != emptyKey && keys_[slot] != k)
        slot = (slot + 1) & (keys_.size() - 1);
    if (keys_[slot] == emptyKey) {
        keys_[slot] = k;
        ++outerUsed_;
    }
    return outer_[slot];
}

const PresentGrid::Cell& PresentGrid::outerPeek(std::int32_t x, std::int32_t y) const {
    static const Cell empty{};
    const std::uint64_t k = key(x, y);
    for (std::size_t slot = home(k);; slot = (slot + 1) & (keys_.size() - 1)) {
        if (keys_[slot] == k) return outer_[slot];
        if (keys_[slot] == emptyKey) return empty;
    }
}

void PresentGrid::start(std::size_t circles, double cellSize, const std::vector<Vec2>& centres,
                        std::uint64_t now) {
    stampBase_ = now;
    full_ = false;
    // Empty the cells the circles were in; their stamps may stay.
    for (std::size_t u = 0; u < held_.size(); ++u) {
        if (!held_[u]) continue;
        Cell& c = cell(x_[u], y_[u]);
        c.slot = {-1, -1, -1};
        c.more = -1;
    }
    resetOuter(64);
    heldOutside_ = 0;
    held_.assign(circles, 0);
    x_.resize(circles);
    y_.resize(circles);
    slot_.resize(circles);
    next_.resize(circles);
    previous_.resize(circles);
    std::size_t outside = 0;
    if (cellSize == cellSize_) {
        for (const Vec2 p : centres) {
            const auto [x, y] = cellAt(p);
            outside += inFlat(x, y) ? 0 : 1;
        }
    }
    if (cellSize != cellSize_ || 32 * outside > centres.size()) layOut(circles, cellSize, centres);
}

// The flat array covers the centres but for one in 64 at either end of each axis, with two
// cells to spare around them, in at most 16 cells per circle; where that is too few for the
// spread, it covers the densest stretch of the axes that are too long.
void PresentGrid::layOut(std::size_t circles, double cellSize, const std::vector<Vec2>& centres) {
    cellSize_ = cellSize;
    inverse_ = 1.0 / cellSize;
    const double most = static_cast<double>(std::max<std::size_t>(16 * circles, 1024));
    double low[2] = {0.0, 0.0};
    double span[2] = {0.0, 0.0};
    if (!centres.empty()) {
        const std::size_t outliers = centres.size() / 64;
        for (int axis = 0; axis < 2; ++axis) {
            spread_.clear();
            for (const Vec2 p : centres)
                spread_.push_back(axis == 0 ? p.x : p.y);
            const auto at = [&](std::size_t k) {
                std::nth_element(spread_.begin(), spread_.begin() + static_cast<std::ptrdiff_t>(k),
                                 spread_.end());
                return double{spread_[k]};
            };
            low[axis] = at(outliers);
            span[axis] = at(spread_.size() - 1 - outliers) - low[axis];
        }
        const double side = std::sqrt(most) * cellSize;
        double allowed[2] = {span[0], span[1]};
        if ((span[0] / cellSize + 5.0) * (span[1] / cellSize + 5.0) > most) {
            if (span[0] <= side) {
                allowed[1] = (most / (span[0] / cellSize + 5.0) - 5.0) * cellSize;
            } else if (span[1] <= side) {
                allowed[0] = (most / (span[1] / cellSize + 5.0) - 5.0) * cellSize;
            } else {
                allowed[0] = allowed[1] = side - 5.0 * cellSize;
            }
        }
        for (int axis = 0; axis < 2; ++axis) {
            if (allowed[axis] >= span[axis]) continue;
            // The stretch of that length holding the most centres.
            spread_.clear();
            for (const Vec2 p : centres)
                spread_.push_back(axis == 0 ? p.x : p.y);
            std::sort(spread_.begin(), spread_.end());
            std::size_t best = 0, bestCount = 0;
            for (std::size_t first = 0, end = 0; first < spread_.size(); ++first) {
                while (end < spread_.size() && spread_[end] <= spread_[first] + allowed[axis])
                    ++end;
                if (end - first > bestCount) {
                    bestCount = end - first;
                    best = first;
                }
            }
            low[axis] = spread_[best];
            span[axis] = std::max(allowed[axis], 0.0);
        }
    }
    width_ = static_cast<std::int32_t>(span[0] / cellSize) + 5;
    height_ = static_cast<std::int32_t>(span[1] / cellSize) + 5;
    originX_ = low[0] - 2.0 * cellSize;
    originY_ = low[1] - 2.0 * cellSize;
    flat_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
}

void PresentGrid::insert(std::int32_t circle, Vec2 position) {
    const std::size_t u = index(circle);
    const auto [x, y] = cellAt(position);
    x_[u] = x;
    y_[u] = y;
    held_[u] = 1;
    heldOutside_ += inFlat(x, y) ? 0 : 1;
    Cell& c = cell(x, y);
    for (std::int32_t k = 0; k < inList; ++k) {
        if (c.slot[index(k)] < 0) {
            c.slot[index(k)] = circle;
            slot_[u] = k;
            return;
        }
    }
    slot_[u] = inList;
    previous_[u] = -1;
    next_[u] = c.more;
    if (next_[u] >= 0) previous_[index(next_[u])] = circle;
    c.more = circle;
}

void PresentGrid::remove(std::int32_t circle) {
    const std::size_t u = index(circle);
    if (!held_[u]) return;
    held_[u] = 0;
    heldOutside_ -= inFlat(x_[u], y_[u]) ? 0 : 1;
    Cell& c = cell(x_[u], y_[u]);
    if (slot_[u] != inList) {
        // The first circle of the list, if any, takes the freed slot.
        const std::int32_t moved = c.more;
        c.slot[index(slot_[u])] = moved;
        if (moved >= 0) {
            slot_[index(moved)] = slot_[u];
            c.more = next_[index(moved)];
            if (c.more >= 0) previous_[index(c.more)] = -1;
        }
        return;
    }
    if (previous_[u] >= 0) {
        next_[index(previous_[u])] = next_[u];
    } else {
        c.more = next_[u];
    }
    if (next_[u] >= 0) previous_[index(next_[u])] = previous_[u];
}

bool PresentGrid::update(std::int32_t circle, Vec2 position) {
    const auto [x, y] = cellAt(position);
    const std::size_t u = index(circle);
    if (x == x_[u] && y == y_[u]) return false;
    remove(circle);
    insert(circle, position);
    return true;
}

// A later circle on a candidate list: its index, and its body to save a look-up.
struct Partner {
    std::int32_t index;
    Body* body;
};

bool before(const Partner& p, std::int32_t index) {
    return p.index < index;
}
bool beforePartner(std::int32_t index, const Partner& p) {
    return index < p.index;
}
bool byIndex(const Partner& a, const Partner& b) {
    return a.index < b.index;
}

// The first partner with an index above `index`.
std::vector<Partner>::const_iterator after(const std::vector<Partner>& list, std::int32_t index) {
    return std::upper_bound(list.begin(), list.end(), index, beforePartner);
}

void insertSorted(std::vector<Partner>& list, Partner partner) {
    const auto at = std::lower_bound(list.begin(), list.end(), partner.index, before);
    if (at == list.end() || at->index != partner.index) list.insert(at, partner);
}

// A fixed segment's line, for the skip tests of segments.
struct WallLine {
    bool usable;  // a segment of moderate values and a length of at least 1
    double startX, startY, unitX, unitY, length;
};

WallLine wallLine(const SegmentShape& segment) {
    const double dx = segment.delta.x, dy = segment.delta.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(moderate(segment.start.x) && moderate(segment.start.y) && moderate(dx / 2.0) &&
          moderate(dy / 2.0) && length >= 1.0)) {
        return {};
    }
    return {true, segment.start.x, segment.start.y, dx / length, dy / length, length};
}

WallLine wallLine(const Body& b) {
    return b.kind == Segment ? wallLine(segmentShape(b)) : WallLine{};
}

// segmentOutOfReach for a usable line, a moderate centre, a radius in [1, 2^24] and a moderate
// slack. The unit vector's own rounding (about 2^-52) is far below the margins.
bool lineOutOfReach(const WallLine& line, Vec2 centre, double r, double slack) {
    const double vx = centre.x - line.startX;  // from the start to the centre
    const double vy = centre.y - line.startY;
    const double reach = std::fabs(vx) + std::fabs(vy) + slack;  // bounds |start - centre|
    const double across = std::fabs(vx * line.unitY - vy * line.unitX) - slack;
    if (across >= r && across * across >= r * r + 0x1p-17 * (reach * reach + r * r)) return true;
    const double along = vx * line.unitX + vy * line.unitY;
    const double endMargin = r + 0x1p-8 * (reach + r + line.length) + slack;
    return along - line.length >= endMargin || -along >= endMargin;
}

// segmentOutOfReach at the circle's present centre: true when the call can find no hit, be it
// that the circle is clear of the wall's line or lies beyond one of its ends. For gridded
// circles only (moderate coordinates, radius at least 1).
bool clearOfWall(const WallLine& line, const Body& a) {
    return lineOutOfReach(line, {a.x, a.y}, a.radius, 0.0);
}

// The candidate lists, and what they were built for. They stay in use across steps for as long
// as the world still matches them; a circle that drifts too far is anchored again on its own.
struct Candidates {
    std::vector<Body*> circles;       // the moving circles, in list order
    std::vector<float> radius;        // their radii at the build
    std::vector<Body*> fixed;         // the fixed circles and segments, in creation order
    std::vector<Body> fixedCopy;      // those fixed bodies as they were at the build
    std::vector<WallLine> wallLines;  // per fixed body
    std::vector<Vec2> anchor;
    std::vector<float> drift, driftSquared;
    // What the walks read for every call, side by side.
    struct Hot {
        Body* body;
        Vec2 anchor;
        float driftSquared;
        bool loose;
    };
    std::vector<Hot> hot;
    // What the listing reads of every circle it looks at, side by side.
    struct Reach {
        Vec2 anchor;
        float radius;
        float drift;
    };
    std::vector<Reach> reach;
    std::vector<unsigned char> loose;
    std::vector<std::int32_t> looseCircles;  // ascending
    // Per gridded circle i: the later circles that may touch it, and the fixed bodies that may,
    // both ascending. A loose circle's candidates are all later circles and all fixed bodies.
    // Lists may hold pairs that can no longer touch: they are only ever too long.
    std::vector<std::vector<Partner>> later;
    std::vector<std::vector<std::int32_t>> nearFixed;
    CellTable cells;
    float widestDrift = 0.0f;  // the cell size allows for this much drift of either circle
    float widestRadius = 0.0f;
    std::size_t anchoredSinceBuild = 0;
    bool built = false;

    // The present-cell walk: the gridded circles by the cell of their present centre, kept
    // current after every call; each circle gathers its later candidates afresh from the cells
    // around it, and again whenever a call takes it to another cell. Only the fixed lists are
    // anchored. Steps in which circles move far at almost every contact run this way, since
    // anchored lists would be rebuilt at nearly every call.
    PresentGrid present;
    std::vector<Vec2> centres;  // of the gridded circles, for placing the grid
    // Per circle in the present-cell walk: where its fixed list was made, and for what slack.
    std::vector<Vec2> listedAt;
    std::vector<float> listedSlack;
    std::vector<std::int32_t> gathered;
    // Quiet turns. Every change of a circle in the present-cell walk ticks the change clock and
    // stamps the circle's cell (or looseChanged). A turn that changed nothing, of a circle near
    // which nothing has changed since, would change nothing again: every call it makes sees
    // the bodies it saw before, and circles further off cannot touch.
    std::uint64_t clock = 0;
    std::uint64_t looseChanged = 0;        // the last change of a loose circle
    std::vector<std::uint64_t> turnEnd;    // per circle: the clock when its last turn ended
    std::vector<unsigned char> turnQuiet;  // per circle: its last turn changed nothing
    bool turnChanged = false;
    bool presentCells = false;         // the step runs the present-cell walk
    std::uint64_t steps = 0;           // steps taken, for the pause below
    std::uint64_t presentAgainAt = 0;  // the first step that may take the present-cell walk
    bool listsStale = false;  // the later lists and anchor cells no longer match the anchors
    std::size_t anchoredThisStep = 0;

    bool sameWorld() const;
    void collect();
    void build();
    void reanchor(std::size_t i);
    void listLater(std::size_t i, bool intoEarlier);
    // Circle i's fixed candidates for every centre within `slack` of `centre`.
    void listFixed(std::size_t i, Vec2 centre, float slack);
    void syncHot(std::size_t i) {
        hot[i] = {circles[i], anchor[i], driftSquared[i], loose[i] != 0};
        reach[i] = {anchor[i], radius[i], drift[i]};
    }
    bool drifted(std::size_t i) const {
        const Hot& h = hot[i];
        if (h.loose) return false;
        const float ex = h.body->x - h.anchor.x;
        const float ey = h.body->y - h.anchor.y;
        return !(ex * ex + ey * ey < h.driftSquared);
    }
    // Anchors circle i again if it has drifted too far; true when any list changed.
    bool refresh(std::size_t i) { return drifted(i) && reanchorOrRebuild(i); }
    bool reanchorOrRebuild(std::size_t i);
    // Circle i's first fixed candidate after fixed body f, or -1.
    std::int32_t fixedAfter(std::size_t i, std::int32_t f) const;

    void startPresentCells();
    void makeLoose(std::size_t i);
    // After a call that may have moved circle i: its present cell brought up to date; true
    // when i is gridded and now in another cell, or has just become loose.
    bool track(std::size_t i);
    // Anchors i's fixed list again if i has drifted too far; true when it changed.
    bool refreshFixed(std::size_t i);
    // The later circles after `last` that may touch gridded circle i now, ascending.
    void gather(std::size_t i, std::int32_t last);
    // After a call of the present-cell walk changed circle i.
    void noteChange(std::size_t i) {
        ++clock;
        if (loose[i]) {
            looseChanged = clock;
        } else {
            present.stamp(static_cast<std::int32_t>(i), clock);
        }
    }
    // True when circle i's turn in the present-cell walk would change nothing.
    bool quiet(std::size_t i) const {
        return turnQuiet[i] && !loose[i] && looseChanged <= turnEnd[i] &&
               present.latestAround(static_cast<std::int32_t>(i)) <= turnEnd[i];
    }
};

// Same bodies in the same order, with the same radii, the same fixed shapes, and every circle
// on the same side of the gridded bounds.
bool Candidates::sameWorld() const {
    if (!built) return false;
    std::size_t k = 0;
    for (const BodyNode* node = movingBodies.first; node; node = node->next) {
        const Body& body = node->body;
        if (body.kind != Circle) continue;
        if (k == circles.size() || circles[k] != &body || !sameBits(body.radius, radius[k]) ||
            gridded(body) == static_cast<bool>(loose[k])) {
            return false;
        }
        ++k;
    }
    if (k != circles.size()) return false;
    k = 0;
    for (const BodyNode* node = fixedBodies.first; node; node = node->next) {
        const Body& body = node->body;
        if (body.kind != Circle && body.kind != Segment) continue;
        if (k == fixed.size() || fixed[k] != &body || !sameShape(body, fixedCopy[k])) return false;
        ++k;
    }
    return k == fixed.size();
}

void Candidates::collect() {
    circles.clear();
    for (BodyNode* node = movingBodies.first; node; node = node->next) {
        if (node->body.kind == Circle) circles.push_back(&node->body);
    }
    fixed.clear();
    fixedCopy.clear();
    wallLines.clear();
    for (BodyNode* node = fixedBodies.first; node; node = node->next) {
        if (node->body.kind == Circle || node->body.kind == Segment) {
            fixed.push_back(&node->body);
            fixedCopy.push_back(node->body);
            wallLines.push_back(wallLine(node->body));
        }
    }
}

void Candidates::build() {
    const std::size_t n = circles.size();
    radius.resize(n);
    anchor.resize(n);
    drift.assign(n, 0.0f);
    driftSquared.assign(n, 0.0f);
    loose.resize(n);
    later.resize(n);
    nearFixed.resize(n);
    looseCircles.clear();
    float maxRadius = 0.0f;
    bool anyFast = false;
    listsStale = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Body& body = *circles[i];
        radius[i] = body.radius;
        anchor[i] = {body.x, body.y};
        loose[i] = !gridded(body);
        if (loose[i]) {
            looseCircles.push_back(static_cast<std::int32_t>(i));
        } else {
            maxRadius = std::max(maxRadius, body.radius);
            anyFast = anyFast || driftLimit(body) > minDrift;
        }
    }
    // A cell is wider than any distance at which two gridded circles can be on each other's
    // list, with room for the rounding of the cell coordinates: such pairs lie in neighbouring
    // cells. Drift limits are capped at what the cell allows.
    widestDrift = anyFast ? maxDrift : minDrift;
    widestRadius = maxRadius;
    cells.reset(n, 2.0 * maxRadius * distanceAllowance + 2.0 * widestDrift + 0x1p-8);
    hot.resize(n);
    reach.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!loose[i]) {
            drift[i] = std::fmin(driftLimit(*circles[i]), widestDrift);
            driftSquared[i] = drift[i] * drift[i] * driftShrink;
            cells.insert(static_cast<std::int32_t>(i), anchor[i]);
        }
        syncHot(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        later[i].clear();
        nearFixed[i].clear();
        if (loose[i]) continue;
        listLater(i, false);
        listFixed(i, anchor[i], drift[i]);
    }
    anchoredSinceBuild = 0;
    built = true;
}

// Circle i's later candidates, from the cells around its anchor; with intoEarlier, also i into
// the lists of the earlier circles it may now touch.
void Candidates::listLater(std::size_t i, bool intoEarlier) {
    std::vector<Partner>& list = later[i];
    list.clear();
    const auto self = static_cast<std::int32_t>(i);
    const std::int32_t cx = cells.cellX(self);
    const std::int32_t cy = cells.cellY(self);
    for (std::int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (std::int32_t x = cx - 1; x <= cx + 1; ++x) {
            cells.forEachIn(x, y, [&](std::int32_t j) {
                if (j == self || (j < self && !intoEarlier)) return;
                const auto u = static_cast<std::size_t>(j);
                const Reach& other = reach[u];
                if (apart(anchor[i], radius[i], other.anchor, other.radius,
                          double{drift[i]} + double{other.drift})) {
                    return;
                }
                if (j > self) {
                    list.push_back({j, circles[u]});
                } else {
                    insertSorted(later[u], {self, circles[i]});
                }
            });
        }
    }
    std::sort(list.begin(), list.end(), byIndex);
    const auto firstLoose = std::upper_bound(looseCircles.begin(), looseCircles.end(), self);
    if (firstLoose != looseCircles.end()) {
        const auto middle = static_cast<std::ptrdiff_t>(list.size());
        for (auto j = firstLoose; j != looseCircles.end(); ++j) {
            list.push_back({*j, circles[static_cast<std::size_t>(*j)]});
        }
        std::inplace_merge(list.begin(), list.begin() + middle, list.end(), byIndex);
    }
}

void Candidates::listFixed(std::size_t i, Vec2 centre, float slack) {
    std::vector<std::int32_t>& list = nearFixed[i];
    list.clear();
    // A gridded circle has a moderate centre and radius; the slack is a moderate drift limit.
    for (std::size_t f = 0; f < fixed.size(); ++f) {
        const Body& b = fixedCopy[f];
        const WallLine& line = wallLines[f];
        const bool skip = b.kind == Segment
                              ? line.usable && lineOutOfReach(line, centre, radius[i], slack)
                              : circlesOutOfReach(centre, radius[i], {b.x, b.y}, b.radius, slack);
        if (!skip) list.push_back(static_cast<std::int32_t>(f));
    }
}

void Candidates::reanchor(std::size_t i) {
    const Body& body = *circles[i];
    const auto self = static_cast<std::int32_t>(i);
    cells.remove(self);
    anchor[i] = {body.x, body.y};
    drift[i] = std::fmin(driftLimit(body), widestDrift);
    driftSquared[i] = drift[i] * drift[i] * driftShrink;
    syncHot(i);
    cells.insert(self, anchor[i]);
    listLater(i, true);
    listFixed(i, anchor[i], drift[i]);
    ++anchoredSinceBuild;
    ++anchoredThisStep;
}

bool Candidates::reanchorOrRebuild(std::size_t i) {
    // A circle that left the gridded bounds takes a whole new build.
    if (!gridded(*circles[i])) {
        build();
    } else {
        reanchor(i);
    }
    return true;
}

void Candidates::startPresentCells() {
    // Fixed lists made by the anchored lists hold within the drift limit of the anchor.
    if (!listsStale) {
        listedAt = anchor;
        listedSlack = drift;
    }
    // Two gridded circles that overlap are closer than this in both axes (see circles above),
    // so they lie in neighbouring cells.
    centres.clear();
    for (std::size_t i = 0; i < circles.size(); ++i) {
        if (!loose[i] && gridded(*circles[i])) centres.push_back({circles[i]->x, circles[i]->y});
    }
    present.start(circles.size(), 2.0 * widestRadius * distanceAllowance + 0x1p-8, centres, clock);
    for (std::size_t i = 0; i < circles.size(); ++i) {
        if (loose[i]) continue;
        if (gridded(*circles[i])) {
            present.insert(static_cast<std::int32_t>(i), {circles[i]->x, circles[i]->y});
        } else {
            makeLoose(i);
        }
    }
    // The integration has changed every circle: no turn of this step's first pass is quiet.
    turnEnd.assign(circles.size(), 0);
    turnQuiet.assign(circles.size(), 0);
    // Anchors and later lists are left behind from here on.
    listsStale = true;
}

void Candidates::makeLoose(std::size_t i) {
    const auto self = static_cast<std::int32_t>(i);
    present.remove(self);
    loose[i] = 1;
    syncHot(i);
    looseCircles.insert(std::upper_bound(looseCircles.begin(), looseCircles.end(), self), self);
    listsStale = true;
}

bool Candidates::track(std::size_t i) {
    if (loose[i]) return false;
    const Body& body = *circles[i];
    if (!gridded(body)) {
        makeLoose(i);
        return true;
    }
    return present.update(static_cast<std::int32_t>(i), {body.x, body.y});
}

bool Candidates::refreshFixed(std::size_t i) {
    if (!drifted(i)) return false;
    const Body& body = *circles[i];
    if (!gridded(body)) {
        makeLoose(i);
        return true;
    }
    anchor[i] = {body.x, body.y};
    drift[i] = std::fmin(driftLimit(body), widestDrift);
    driftSquared[i] = drift[i] * drift[i] * driftShrink;
    syncHot(i);
    ++anchoredThisStep;
    // Walls are few: a list made for a wider slack lasts several anchorings. It holds for every
    // centre within the new drift limit of the anchor while that whole disc lies within its
    // slack (the margin covers the rounding of the distance).
    const double mx = double{anchor[i].x} - double{listedAt[i].x};
    const double my = double{anchor[i].y} - double{listedAt[i].y};
    const double room = double{listedSlack[i]} * (1.0 - 0x1p-20) - double{drift[i]};
    if (room > 0.0 && mx * mx + my * my < room * room) return false;
    listedAt[i] = anchor[i];
    listedSlack[i] = presentFixedSlack * drift[i];
    listFixed(i, listedAt[i], listedSlack[i]);
    return true;
}

void Candidates::gather(std::size_t i, std::int32_t last) {
    gathered.clear();
    std::array<std::int32_t, PresentGrid::slotsAround> found;
    const std::size_t n = present.after(static_cast<std::int32_t>(i), last, found.data(), gathered);
    // The few beyond the slots, in order, then the slotted ones placed by rank: they are
    // distinct, so each one's place is the number of smaller ones, found without branches.
    const std::size_t beyond = gathered.size();
    std::sort(gathered.begin(), gathered.end());
    gathered.resize(beyond + n);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t rank = 0;
        for (std::size_t m = 0; m < n; ++m)
            rank += found[m] < found[k] ? 1 : 0;
        gathered[beyond + rank] = found[k];
    }
    if (beyond > 0) {
        std::inplace_merge(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(beyond),
                           gathered.end());
    }
    const auto firstLoose = std::upper_bound(looseCircles.begin(), looseCircles.end(), last);
    if (firstLoose != looseCircles.end()) {
        const auto middle = static_cast<std::ptrdiff_t>(gathered.size());
        gathered.insert(gathered.end(), firstLoose, looseCircles.end());
        std::inplace_merge(gathered.begin(), gathered.begin() + middle, gathered.end());
    }
}

std::int32_t Candidates::fixedAfter(std::size_t i, std::int32_t f) const {
    if (loose[i]) return f + 1 < static_cast<std::int32_t>(fixed.size()) ? f + 1 : -1;
    const std::vector<std::int32_t>& list = nearFixed[i];
    const auto at = std::upper_bound(list.begin(), list.end(), f);
    return at == list.end() ? -1 : *at;
}

// Circle i against its fixed candidates, in creation order. As with the later circles, the
// list is followed directly until a contact changes it.
// In the present-cell walk only the fixed list is anchored, and it is checked here rather than
// after every pair call.
void walkFixed(Candidates& c, std::size_t i, bool presentCells) {
    if (presentCells) c.refreshFixed(i);
    if (!c.hot[i].loose && c.nearFixed[i].empty()) return;
    Body& a = *c.circles[i];
    const auto handle = [&](std::int32_t f) {
        Body& b = *c.fixed[static_cast<std::size_t>(f)];
        const Motion before = motionOf(a);
        if (b.kind == Segment) {
            collideCircleSegment(a, b);
        } else {
            collideCircleFixedCircle(a, b);
        }
        const bool changed = !(motionOf(a) == before);
        c.turnChanged = c.turnChanged || changed;
        if (!presentCells) return c.refresh(i);
        const bool listChanged = c.refreshFixed(i);
        if (changed) {
            c.track(i);
            c.noteChange(i);
        }
        return listChanged;
    };
    std::int32_t f = -1;
    for (bool resume = true; resume;) {
        resume = false;
        if (c.hot[i].loose) {
            for (f = c.fixedAfter(i, f); f >= 0 && !resume; f = c.fixedAfter(i, f)) {
                resume = handle(f);
            }
        } else {
            const std::vector<std::int32_t>& list = c.nearFixed[i];
            auto p = f < 0 ? list.begin() : std::upper_bound(list.begin(), list.end(), f);
            for (; p != list.end(); ++p) {
                const std::int32_t wall = *p;  // handle() may rebuild the list under p
                const WallLine& line = c.wallLines[static_cast<std::size_t>(wall)];
                if (line.usable && clearOfWall(line, a)) continue;  // the call would do nothing
                if (handle(wall)) {
                    f = wall;
                    resume = true;
                    break;
                }
            }
        }
    }
}

// Circle i against its later candidates, in list order. The walk follows the list until a
// contact makes a circle drift too far; the lists then change, and the walk goes on after the
// partner it has just handled.
void walkLater(Candidates& c, std::size_t i) {
    Body& a = *c.circles[i];
    const std::size_t n = c.circles.size();
    auto last = static_cast<std::int32_t>(i);
    // Handles pair (a, j); true when the lists changed.
    const auto handle = [&](std::size_t j, Body& b) {
        if (!mayOverlap(a, b)) return false;
        // Overlapping circles are as good as changed: only whole quiet passes are left out here.
        collideCirclePair(a, b);
        c.turnChanged = true;
        const bool movedA = c.refresh(i);
        const bool movedB = c.refresh(j);
        if (!movedA && !movedB) return false;
        last = static_cast<std::int32_t>(j);
        return true;
    };
    for (bool resume = true; resume;) {
        resume = false;
        if (c.hot[i].loose) {
            for (auto j = static_cast<std::size_t>(last) + 1; j < n && !resume; ++j) {
                resume = handle(j, *c.circles[j]);
            }
        } else {
            const std::vector<Partner>& list = c.later[i];
            // Every entry lies after i itself; only a resumed walk needs to search.
            auto p = last == static_cast<std::int32_t>(i) ? list.begin() : after(list, last);
            for (; p != list.end(); ++p) {
                if (handle(static_cast<std::size_t>(p->index), *p->body)) {
                    resume = true;
                    break;
                }
            }
        }
    }
}

// The present-cell walk of circle i against the later circles. A later circle left out lies
// outside the cells around i's present cell when they were gathered and has not moved since
// (only i and the circles it meets move), so it cannot touch i; the gathering is made again
// whenever a call takes i to another cell.
void walkLaterPresent(Candidates& c, std::size_t i) {
    Body& a = *c.circles[i];
    const std::size_t n = c.circles.size();
    c.track(i);  // the fixed calls may have moved it
    auto last = static_cast<std::int32_t>(i);
    // Handles pair (a, j); true when i went to another cell or became loose.
    const auto handle = [&](std::size_t j, Body& b) {
        if (!mayOverlap(a, b)) return false;
        const Motion beforeA = motionOf(a);
        const Motion beforeB = motionOf(b);
        collideCirclePair(a, b);
        const bool movedA = c.track(i);
        c.track(j);
        if (!(motionOf(a) == beforeA)) {
            c.turnChanged = true;
            c.noteChange(i);
        }
        if (!(motionOf(b) == beforeB)) {
            c.turnChanged = true;
            c.noteChange(j);
        }
        if (!movedA) return false;
        last = static_cast<std::int32_t>(j);
        return true;
    };
    for (bool resume = true; resume;) {
        resume = false;
        if (c.hot[i].loose) {
            for (auto j = static_cast<std::size_t>(last) + 1; j < n; ++j) {
                handle(j, *c.circles[j]);
            }
        } else {
            c.gather(i, last);
            for (const std::int32_t j : c.gathered) {
                const auto u = static_cast<std::size_t>(j);
                if (handle(u, *c.circles[u])) {
                    resume = true;
                    break;
                }
            }
        }
    }
}

Candidates candidates;

}  // namespace

bool segmentOutOfReach(const SegmentShape& segment, Vec2 centre, float radius, double slack) {
    const double r = radius;
    // The rounding bounds hold for moderate values only; NaN fails every test here.
    const WallLine line = wallLine(segment);
    if (!(line.usable && moderate(centre.x) && moderate(centre.y) && r >= 1.0 && moderate(r) &&
          slack >= 0.0 && moderate(slack))) {
        return false;
    }
    return lineOutOfReach(line, centre, r, slack);
}

bool circlesOutOfReach(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack) {
    if (!(moderate(a.x) && moderate(a.y) && moderate(b.x) && moderate(b.y) && moderate(radiusA) &&
          moderate(radiusB) && double{radiusA} + double{radiusB} >= 1.0 && slack >= 0.0 &&
          moderate(slack))) {
        return false;
    }
    return apart(a, radiusA, b, radiusB, slack);
}

void setDriftLimits(float smallest, float largest) {
    minDrift = smallest;
    maxDrift = largest;
    candidates.built = false;
}

void setCandidateWalk(CandidateWalk walk) {
    chosenWalk = walk;
    candidates.presentCells = walk == CandidateWalk::presentCells;
    candidates.built = false;
}

std::int32_t stepWorldFast() {
    integrateBodies();
    Candidates& c = candidates;
    const std::size_t n = c.circles.size();
    c.anchoredThisStep = 0;
    if (!c.sameWorld()) {
        c.collect();
        c.build();
    } else if (c.presentCells) {
        // The fixed lists are checked as each circle's turn comes.
    } else {
        // Circles that drifted since the last step count as anchorings of this one.
        std::size_t drifted = 0;
        for (std::size_t i = 0; i < n; ++i)
            drifted += c.drifted(i) ? 1 : 0;
        if (c.listsStale || c.anchoredSinceBuild + drifted > n) {
            // Lists that have gathered many stale pairs are built afresh too.
            c.build();
        } else {
            for (std::size_t i = 0; i < n; ++i)
                c.refresh(i);
        }
        c.anchoredThisStep = drifted;
    }
    const std::size_t circles = c.circles.size();
    if (c.presentCells) c.startPresentCells();
    for (int pass = 0; pass < contactPasses; ++pass) {
        bool passChanged = false;
        for (std::size_t i = 0; i < circles; ++i) {
            if (c.presentCells && c.quiet(i)) {
                c.turnEnd[i] = c.clock;
                continue;
            }
            c.turnChanged = false;
            walkFixed(c, i, c.presentCells);
            if (c.presentCells) {
                walkLaterPresent(c, i);
                c.turnQuiet[i] = !c.turnChanged;
                c.turnEnd[i] = c.clock;
            } else {
                walkLater(c, i);
            }
            passChanged = passChanged || c.turnChanged;
        }
        // A pass that changed nothing leaves the next pass the very state it saw itself.
        if (!passChanged) break;
    }
    // The next step takes the walk that suits how much the circles moved in this one.
    if (chosenWalk != CandidateWalk::automatic) {
        c.presentCells = chosenWalk == CandidateWalk::presentCells;
    } else if (c.presentCells) {
        const bool spread = c.present.heldOutside() * presentCellsOutside > circles;
        if (spread) c.presentAgainAt = c.steps + presentCellsPause;
        c.presentCells =
            !spread && static_cast<double>(c.anchoredThisStep) >= presentCellsBelow * circles;
    } else {
        c.presentCells = c.steps >= c.presentAgainAt &&
                         static_cast<double>(c.anchoredThisStep) > presentCellsAbove * circles;
    }
    ++c.steps;
    return 0;
}

std::int32_t stepWorld() {
    return stepWorldFast();
}

}  // namespace talvero
