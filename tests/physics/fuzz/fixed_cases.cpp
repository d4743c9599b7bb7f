#include "tests/physics/fuzz/fixed_cases.h"

#include <cmath>
#include <limits>

#include "testing/world.h"

namespace talvero {

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A world made by `build` on the global lists, as plain data.
template <class Build>
RandomWorld worldFrom(const std::string& recipe, int steps, CandidateWalk walk, Build&& build) {
    RandomWorld w;
    ScopedWorld scratch;
    build();
    w.recipe = recipe;
    w.params = worldParams;
    for (const BodyNode* node = fixedBodies.first; node; node = node->next)
        w.bodies.push_back(node->body);
    for (const BodyNode* node = movingBodies.first; node; node = node->next)
        w.bodies.push_back(node->body);
    w.walk = walk;
    w.steps = steps;
    return w;
}

// The largest float whose square root is below `sum`: where the overlap test's limit must lie.
float largestOverlapping(float sum) {
    float s = sum * sum;
    while (!(std::sqrt(s) < sum))
        s = std::nextafter(s, 0.0f);
    while (std::sqrt(std::nextafter(s, inf)) < sum)
        s = std::nextafter(s, inf);
    return s;
}

// Pairs of circles whose squared distance, as the contact computes it after the integration,
// is the largest that overlaps, or one or two floats either side: the overlap test's limit to
// the last bit.
void buildPairsAtTheOverlapLimit() {
    worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
    const float radii[][2] = {{7, 7}, {1, 1}, {1, 2}, {1.5f, 7}, {4096, 4096}, {3, 12}};
    // Each pair on a row of its own, its first circle at x = 0 and the rows whole numbers apart,
    // so that the coordinates hold the offset exactly.
    float row = 0.0f;
    for (const auto& r : radii) {
        const float sum = r[0] + r[1];
        const float limit = largestOverlapping(sum);
        for (int ulps = -1; ulps <= 2; ++ulps) {
            float target = limit;
            for (int k = 0; k < ulps; ++k)
                target = std::nextafter(target, inf);
            if (ulps < 0) target = std::nextafter(target, 0.0f);
            // An offset (dx, dy), dy on a grid of 1/64, whose dx * dx + dy * dy is the target.
            for (int j = 0; j < 64 * static_cast<int>(sum); ++j) {
                const float dy = static_cast<float>(j) / 64.0f;
                float dx = static_cast<float>(std::sqrt(double{target} - double{dy} * dy));
                dx = std::nextafter(std::nextafter(dx, 0.0f), 0.0f);
                for (int k = 0; k < 5 && !(dx * dx + dy * dy == target); ++k)
                    dx = std::nextafter(dx, inf);
                if (!(dx * dx + dy * dy == target)) continue;
                Body& a = createBody(Circle, 1, 0, 0, 0, 0);
                a.y = row;
                a.radius = r[0];
                a.mass = r[0] * r[0] * 3.14159274f;
                Body& b = createBody(Circle, 1, 0, 0, 0, 0);
                // Closing in at 1/64 a step, so that a call on the pair changes its velocities;
                // the integration takes it to the offset, exactly.
                b.vx = -1.0f / 64.0f;
                b.x = dx + 1.0f / 64.0f;
                b.y = row + dy;
                b.radius = r[1];
                b.mass = r[1] * r[1] * 3.14159274f;
                row = row + std::ceil(4.0f * sum) + 20.0f;
                break;
            }
        }
    }
}

}  // namespace

std::vector<FixedCase> fixedCases() {
    std::vector<FixedCase> cases;
    // A contact pushes one of two circles out of the gridded bounds while the anchored walk
    // follows its sequence of calls: every list is built again under the call.
    cases.push_back({"circle pushed out of the grid mid-pass",
                     worldFrom("two circles across x = 2^23", 3, CandidateWalk::AnchoredLists, [] {
                         worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
                         createBody(Circle, 1, 8388600, 0, 7, 0);
                         createBody(Circle, 1, 8388606, 0, 7, 0);
                     })});
    // Circles pushed out of the gridded bounds at almost every contact: the lists must not be
    // built again for each.
    for (const CandidateWalk walk : {CandidateWalk::AnchoredLists, CandidateWalk::Automatic}) {
        cases.push_back(
            {"pile across x = 2^23", worldFrom("400 circles 4 apart across x = 2^23", 3, walk,
                                               [] { buildPileAcrossTheGridBound(400, 4); })});
    }
    for (const CandidateWalk walk :
         {CandidateWalk::AnchoredLists, CandidateWalk::PresentCells, CandidateWalk::Automatic}) {
        cases.push_back({"pairs at the overlap limit",
                         worldFrom("pairs at the overlap limit and a float or two either side", 2,
                                   walk, buildPairsAtTheOverlapLimit)});
    }
    // NaN results, whose sign the two walks may make differently: a NaN elasticity in a pair
    // contact and a wall contact, and an infinite centre against a zero normal.
    cases.push_back(
        {"NaN elasticity", worldFrom("two circles meeting, and a wall, with a NaN elasticity", 4,
                                     CandidateWalk::Automatic, [] {
                                         worldParams = {0.005f, 0.0f, 9.81f, nan};
                                         createBody(Segment, 0, 0, 60, 200, 0);
                                         Body& a = createBody(Circle, 1, 20, 50, 7, 0);
                                         a.vx = 2.0f;
                                         Body& b = createBody(Circle, 1, 36, 50, 7, 0);
                                         b.vx = -2.0f;
                                     })});
    cases.push_back({"infinite centre",
                     worldFrom("a circle at infinity on another", 3, CandidateWalk::Automatic, [] {
                         worldParams = {0.005f, 0.0f, 0.0f, 0.9f};
                         Body& a = createBody(Circle, 1, 0, 0, 7, 0);
                         a.x = inf;
                         a.vx = 1.0f;
                         Body& b = createBody(Circle, 1, 0, 0, 7, 0);
                         b.x = inf;
                         createBody(Circle, 1, 5, 0, 7, 0);
                     })});
    return cases;
}

}  // namespace talvero
