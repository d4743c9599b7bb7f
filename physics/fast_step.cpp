#include "physics/fast_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "physics/step.h"
#include "physics/wall.h"

// How the fast step stays exact
//
// The all-pairs walk calls, in each pass and for each moving circle A in list order, the
// contact of A with every fixed body and then with every later moving circle. A call on a pair
// that does not touch changes nothing, so leaving it out changes nothing either: the fast step
// makes exactly the calls of the walk, in its order, except those it can prove to be no-ops.
//
// The proof is a candidate list built from anchored positions. When the lists are built, every
// gridded circle's centre is recorded as its anchor; a pair is left off the lists only when the
// skip tests below hold for every pair of positions within driftLimit of the anchors. After
// every call the circles it may have moved are checked against their anchors; as soon as one
// has drifted driftLimit or more, the lists are rebuilt from the present positions and the walk
// resumes after the call it has just made. So at the moment of every left-out call both bodies
// are within driftLimit of their anchors and the call would have found nothing.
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

constexpr int contactPasses = 10;

// How far a gridded circle may drift from its anchor before the lists are rebuilt. Larger
// means fewer rebuilds and more candidates that turn out to miss.
constexpr float driftLimit = 1.0f;
// The float test |p - anchor|^2 < driftLimitSquared can err by 4u relative; the shrink makes
// it err only towards rebuilding.
constexpr float driftLimitSquared = driftLimit * driftLimit * (1.0f - 1.0f / 65536.0f);

// Circles within these bounds are gridded; all others are loose.
constexpr float coordinateBound = 8388608.0f;  // 2^23
constexpr float radiusMin = 1.0f;
constexpr float radiusMax = 4096.0f;

// The skip tests' own validity bounds: every value finite and moderate.
constexpr double valueBound = 16777216.0;  // 2^24

bool moderate(double value) { return std::fabs(value) <= valueBound; }

bool gridded(const Body& body) {
    return std::fabs(body.x) <= coordinateBound && std::fabs(body.y) <= coordinateBound &&
           body.radius >= radiusMin && body.radius <= radiusMax;
}

// The candidate lists of one build, kept in one place so that their storage is reused.
struct Candidates {
    std::vector<Body*> circles;  // the moving circles, in list order
    std::vector<Body*> fixed;    // the fixed circles and segments, in creation order
    std::vector<Vec2> anchor;
    std::vector<unsigned char> loose;
    std::vector<std::int32_t> looseCircles;  // ascending
    // Per circle i: the later circles [partnerBegin[i], partnerBegin[i + 1]) of partners and
    // the fixed bodies [fixedBegin[i], fixedBegin[i + 1]) of fixedPartners, both ascending.
    std::vector<std::int32_t> partnerBegin, partners;
    std::vector<std::int32_t> fixedBegin, fixedPartners;
    // The grid used to build them: gridded circles by cell, ascending within a cell.
    std::vector<std::int32_t> cellOf, cellBegin, cellItems;
    std::vector<std::int32_t> scratch;

    void collect();
    void build();
    void buildPartners(double cellSize, double minX, double minY, std::int32_t columns,
                       std::int32_t rows);
    bool drifted(std::size_t i) const;
};

void Candidates::collect() {
    circles.clear();
    for (BodyNode* node = movingBodies.first; node; node = node->next) {
        if (node->body.kind == Circle) circles.push_back(&node->body);
    }
    fixed.clear();
    for (BodyNode* node = fixedBodies.first; node; node = node->next) {
        if (node->body.kind == Circle || node->body.kind == Segment) fixed.push_back(&node->body);
    }
}

bool Candidates::drifted(std::size_t i) const {
    if (loose[i]) return false;
    const Body& body = *circles[i];
    const float ex = body.x - anchor[i].x;
    const float ey = body.y - anchor[i].y;
    return !(ex * ex + ey * ey < driftLimitSquared);
}

void Candidates::build() {
    const std::size_t n = circles.size();
    anchor.resize(n);
    loose.resize(n);
    looseCircles.clear();
    float maxRadius = 0.0f;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Body& body = *circles[i];
        anchor[i] = {body.x, body.y};
        loose[i] = !gridded(body);
        if (loose[i]) {
            looseCircles.push_back(static_cast<std::int32_t>(i));
            continue;
        }
        maxRadius = std::max(maxRadius, body.radius);
        if (!any) {
            minX = maxX = body.x;
            minY = maxY = body.y;
            any = true;
        }
        minX = std::min(minX, double{body.x});
        maxX = std::max(maxX, double{body.x});
        minY = std::min(minY, double{body.y});
        maxY = std::max(maxY, double{body.y});
    }

    // A cell is wider than any distance at which two gridded circles can be on each other's
    // list, with room for the rounding of the cell coordinates: such pairs lie in neighbouring
    // cells. Sparse scenes get larger cells, so the grid never has many more cells than circles.
    double cellSize = 2.0 * maxRadius * (1.0 + 0x1p-20) + 2.0 * driftLimit + 0x1p-8;
    std::int32_t columns = 1, rows = 1;
    const double cellBudget = 2.0 * static_cast<double>(n) + 64.0;
    for (;;) {
        const double c = std::floor((maxX - minX) / cellSize) + 1.0;
        const double r = std::floor((maxY - minY) / cellSize) + 1.0;
        if (c * r <= cellBudget) {
            columns = static_cast<std::int32_t>(c);
            rows = static_cast<std::int32_t>(r);
            break;
        }
        cellSize *= 2.0;
    }
    buildPartners(cellSize, minX, minY, columns, rows);

    fixedBegin.assign(n + 1, 0);
    fixedPartners.clear();
    for (std::size_t i = 0; i < n; ++i) {
        fixedBegin[i] = static_cast<std::int32_t>(fixedPartners.size());
        const Body& a = *circles[i];
        for (std::size_t f = 0; f < fixed.size(); ++f) {
            const Body& b = *fixed[f];
            bool skip = false;
            if (!loose[i]) {
                skip = b.kind == Segment
                           ? segmentOutOfReach(segmentShape(b), anchor[i], a.radius, driftLimit)
                           : circlesOutOfReach(anchor[i], a.radius, {b.x, b.y}, b.radius,
                                               driftLimit);
            }
            if (!skip) fixedPartners.push_back(static_cast<std::int32_t>(f));
        }
    }
    fixedBegin[n] = static_cast<std::int32_t>(fixedPartners.size());
}

void Candidates::buildPartners(double cellSize, double minX, double minY, std::int32_t columns,
                               std::int32_t rows) {
    const std::size_t n = circles.size();
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    const auto cellCoordinate = [cellSize](double value, double origin, std::int32_t count) {
        const double c = std::floor((value - origin) / cellSize);
        return static_cast<std::int32_t>(std::clamp(c, 0.0, static_cast<double>(count - 1)));
    };

    cellOf.assign(n, 0);
    cellBegin.assign(cells + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (loose[i]) continue;
        const std::int32_t cx = cellCoordinate(anchor[i].x, minX, columns);
        const std::int32_t cy = cellCoordinate(anchor[i].y, minY, rows);
        cellOf[i] = cy * columns + cx;
        ++cellBegin[static_cast<std::size_t>(cellOf[i]) + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) cellBegin[c + 1] += cellBegin[c];
    cellItems.resize(static_cast<std::size_t>(cellBegin[cells]));
    scratch.assign(cellBegin.begin(), cellBegin.end() - 1);  // next free slot per cell
    for (std::size_t i = 0; i < n; ++i) {
        if (!loose[i]) {
            cellItems[static_cast<std::size_t>(scratch[static_cast<std::size_t>(cellOf[i])]++)] =
                static_cast<std::int32_t>(i);
        }
    }

    partnerBegin.assign(n + 1, 0);
    partners.clear();
    for (std::size_t i = 0; i < n; ++i) {
        partnerBegin[i] = static_cast<std::int32_t>(partners.size());
        const auto later = std::upper_bound(looseCircles.begin(), looseCircles.end(),
                                            static_cast<std::int32_t>(i));
        if (loose[i]) {
            for (std::size_t j = i + 1; j < n; ++j) partners.push_back(static_cast<std::int32_t>(j));
            continue;
        }
        scratch.clear();
        const Body& a = *circles[i];
        const std::int32_t cx = cellOf[i] % columns;
        const std::int32_t cy = cellOf[i] / columns;
        for (std::int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, rows - 1); ++y) {
            for (std::int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, columns - 1); ++x) {
                const auto cell = static_cast<std::size_t>(y * columns + x);
                for (std::int32_t k = cellBegin[cell]; k < cellBegin[cell + 1]; ++k) {
                    const std::int32_t j = cellItems[static_cast<std::size_t>(k)];
                    if (j <= static_cast<std::int32_t>(i)) continue;
                    const auto uj = static_cast<std::size_t>(j);
                    if (!circlesOutOfReach(anchor[i], a.radius, anchor[uj], circles[uj]->radius,
                                           2.0 * driftLimit)) {
                        scratch.push_back(j);
                    }
                }
            }
        }
        std::sort(scratch.begin(), scratch.end());
        const std::size_t start = partners.size();
        partners.insert(partners.end(), scratch.begin(), scratch.end());
        partners.insert(partners.end(), later, looseCircles.end());
        std::inplace_merge(partners.begin() + static_cast<std::ptrdiff_t>(start),
                           partners.begin() + static_cast<std::ptrdiff_t>(start + scratch.size()),
                           partners.end());
    }
    partnerBegin[n] = static_cast<std::int32_t>(partners.size());
}

// The position in circle i's list of the first entry after `value`.
std::int32_t resumeAfter(const std::vector<std::int32_t>& begin,
                         const std::vector<std::int32_t>& list, std::size_t i,
                         std::int32_t value) {
    const auto first = list.begin() + begin[i];
    const auto last = list.begin() + begin[i + 1];
    return static_cast<std::int32_t>(std::upper_bound(first, last, value) - list.begin());
}

Candidates candidates;

}  // namespace

bool segmentOutOfReach(const SegmentShape& segment, Vec2 centre, float radius, double slack) {
    const double sx = segment.start.x, sy = segment.start.y;
    const double dx = segment.delta.x, dy = segment.delta.y;
    const double r = radius;
    // The rounding bounds hold for moderate values only; NaN fails every test here.
    if (!(moderate(sx) && moderate(sy) && moderate(dx / 2.0) && moderate(dy / 2.0) &&
          moderate(centre.x) && moderate(centre.y) && r >= 1.0 && moderate(r) && slack >= 0.0 &&
          moderate(slack))) {
        return false;
    }
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 1.0)) return false;
    const double vx = centre.x - sx;  // from the start to the centre
    const double vy = centre.y - sy;
    const double reach = std::sqrt(vx * vx + vy * vy) + slack;  // bounds |start - centre|
    const double across = std::fabs(vx * dy - vy * dx) / length - slack;
    if (across >= r && across * across >= r * r + 0x1p-17 * (reach * reach + r * r)) return true;
    const double along = (vx * dx + vy * dy) / length;
    const double endMargin = r + 0x1p-8 * (reach + r + length) + slack;
    return along - length >= endMargin || -along >= endMargin;
}

bool circlesOutOfReach(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack) {
    const double sum = double{radiusA} + double{radiusB};
    if (!(moderate(a.x) && moderate(a.y) && moderate(b.x) && moderate(b.y) &&
          moderate(radiusA) && moderate(radiusB) && sum >= 1.0 && slack >= 0.0 &&
          moderate(slack))) {
        return false;
    }
    const double ex = double{a.x} - double{b.x};
    const double ey = double{a.y} - double{b.y};
    return std::sqrt(ex * ex + ey * ey) - slack >= sum * (1.0 + 0x1p-20);
}

std::int32_t stepWorldFast() {
    integrateBodies();
    Candidates& c = candidates;
    c.collect();
    c.build();
    const std::size_t n = c.circles.size();
    for (int pass = 0; pass < contactPasses; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            Body& a = *c.circles[i];
            std::int32_t k = c.fixedBegin[i];
            while (k < c.fixedBegin[i + 1]) {
                const std::int32_t f = c.fixedPartners[static_cast<std::size_t>(k)];
                Body& b = *c.fixed[static_cast<std::size_t>(f)];
                if (b.kind == Segment) {
                    collideCircleSegment(a, b);
                } else {
                    collideCircleFixedCircle(a, b);
                }
                if (c.drifted(i)) {
                    c.build();
                    k = resumeAfter(c.fixedBegin, c.fixedPartners, i, f);
                } else {
                    ++k;
                }
            }
            k = c.partnerBegin[i];
            while (k < c.partnerBegin[i + 1]) {
                const std::int32_t j = c.partners[static_cast<std::size_t>(k)];
                collideCirclePair(a, *c.circles[static_cast<std::size_t>(j)]);
                if (c.drifted(i) || c.drifted(static_cast<std::size_t>(j))) {
                    c.build();
                    k = resumeAfter(c.partnerBegin, c.partners, i, j);
                } else {
                    ++k;
                }
            }
        }
    }
    return 0;
}

}  // namespace talvero
