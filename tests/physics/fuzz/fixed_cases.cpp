#include "tests/physics/fuzz/fixed_cases.h"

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
