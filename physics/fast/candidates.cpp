/*
 * Gathers the circles among the moving bodies and the circles and segments among the fixed ones
 * into index-aligned arrays, and gives each circle an anchor, a drift limit and a list of nearby
 * fixed bodies. collect must come before anchorAll, which sizes its arrays from what was gathered
 * and sets built. sameWorld then tells whether those arrays still match the body lists, while
 * anchorHere, anchorAt, listFixed and makeLoose update one circle at a time.
 */
#include "physics/fast/candidates.h"

#include <algorithm>

#include "physics/fast/change.h"

namespace talvero::fast {

namespace {

// The float test |p - anchor|^2 < limit^2 in drifted() can err by 4u relative; the shrink
// makes it err only towards anchoring again.
constexpr float driftShrink = 1.0f - 1.0f / 65536.0f;

}  // namespace

bool Candidates::sameWorld() const {
    if (!built) return false;
    std::size_t k = 0;
    for (const BodyNode* node = movingBodies.first; node; node = node->next) {
        const Body& body = node->body;
        if (body.kind != Circle) continue;
        if (k == circles.size() || circles[k] != &body || !sameCircle(k)) return false;
        ++k;
    }
    // Catches circles removed from the end of the list, which the loop alone would not notice.
    return k == circles.size() && sameFixed();
}

bool Candidates::sameFixed() const {
    std::size_t k = 0;
    for (const BodyNode* node = fixedBodies.first; node; node = node->next) {
        const Body& body = node->body;
        if (body.kind != Circle && body.kind != Segment) continue;
        // The bounds test comes first because it guards both lookups at k.
        if (k == fixed.size() || fixed[k] != &body || !sameShape(body, fixedCopy[k])) return false;
        ++k;
    }
    return k == fixed.size();
}

void Candidates::collect() {
    ++collections;
    circles.clear();
    nodes.clear();
    for (BodyNode* node = movingBodies.first; node; node = node->next) {
        if (node->body.kind != Circle) continue;
        circles.push_back(&node->body);
        nodes.push_back(node);
    }
    fixed.clear();
    fixedCopy.clear();
    wallLines.clear();
    // Emptied so that anchorAll builds the index for the bodies just gathered, even if radius and
    // slack come out as before.
    fixedIndex.clear();
    for (BodyNode* node = fixedBodies.first; node; node = node->next) {
        if (node->body.kind == Circle || node->body.kind == Segment) {
            fixed.push_back(&node->body);
            fixedCopy.push_back(node->body);
            wallLines.push_back(wallLine(node->body));
        }
    }
}

void Candidates::anchorAll() {
    const std::size_t n = circles.size();
    anchoring.resize(n);
    fixedCandidates.resize(n);
    looseCircles.clear();
    float maxRadius = 0.0f;
    bool anyFast = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Body& body = *circles[i];
        Anchoring& a = anchoring[i];
        a = {{body.x, body.y}, 0.0f, 0.0f, body.radius, !gridded(body)};
        if (a.loose) {
            looseCircles.push_back(static_cast<std::int32_t>(i));
        } else {
            maxRadius = std::max(maxRadius, body.radius);
            // One fast gridded circle raises the cap for all; with none, no limit exceeds
            // smallestDrift and the cap cuts nothing.
            anyFast = anyFast || driftLimit(body) > smallestDrift;
        }
    }
    // The grids' cells are sized for these, and drift limits are capped at what they allow.
    widestDrift = anyFast ? largestDrift : smallestDrift;
    widestRadius = maxRadius;
    // The index serves the slacks of both walks' fixed lists; one made for the same world,
    // radius and slack is kept.
    const float slack = std::max(presentFixedSlack * widestDrift, widestStripSlack);
    if (fixedIndex.empty() || fixedIndex.radius() != widestRadius || fixedIndex.slack() != slack) {
        fixedIndex.build(fixedCopy, wallLines, widestRadius, slack);
    }
    // A second pass, since setDrift caps each limit at widestDrift, known only once all circles
    // have been seen.
    for (std::size_t i = 0; i < n; ++i) {
        if (!anchoring[i].loose) setDrift(i, driftLimit(*circles[i]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        fixedCandidates[i].clear();
        if (!anchoring[i].loose) listFixed(i, anchoring[i].anchor, anchoring[i].drift);
    }
    built = true;
}

void Candidates::anchorHere(std::size_t i) {
    const Body& body = *circles[i];
    anchorAt(i, {body.x, body.y}, {body.vx, body.vy});
}

// Leaves the circle's fixed list as it was, made around the old anchor, until listFixed is called
// for the new one.
void Candidates::anchorAt(std::size_t i, Vec2 at, Vec2 velocity) {
    anchoring[i].anchor = at;
    setDrift(i, driftLimit(velocity));
    ++anchoredThisStep;
}

void Candidates::setDrift(std::size_t i, float limit) {
    Anchoring& a = anchoring[i];
    a.drift = std::fmin(limit, widestDrift);
    a.driftSquared = a.drift * a.drift * driftShrink;
}

void Candidates::listFixed(std::size_t i, Vec2 centre, float slack) {
    std::vector<std::int32_t>& list = fixedCandidates[i];
    list.clear();
    // A gridded circle has a moderate centre and radius; the slack is a moderate drift limit.
    forFixedNear(centre, anchoring[i].radius, slack, [&](std::int32_t f) { list.push_back(f); });
}

// The circle must not be loose already, or it would be listed twice. Inserting at the upper bound
// keeps looseCircles ascending.
void Candidates::makeLoose(std::size_t i) {
    const auto self = static_cast<std::int32_t>(i);
    anchoring[i].loose = true;
    looseCircles.insert(std::upper_bound(looseCircles.begin(), looseCircles.end(), self), self);
}

// The next fixed candidate after f, or -1 at the end; f = -1 starts the walk. The binary search
// needs an ascending list but not f itself on it: with 2, 5, 9, both 3 and 4 give 5, and 9 gives
// -1. A loose circle steps through all fixed bodies instead.
std::int32_t Candidates::fixedAfter(std::size_t i, std::int32_t f) const {
    if (anchoring[i].loose) return f + 1 < static_cast<std::int32_t>(fixed.size()) ? f + 1 : -1;
    const std::vector<std::int32_t>& list = fixedCandidates[i];
    const auto at = std::upper_bound(list.begin(), list.end(), f);
    return at == list.end() ? -1 : *at;
}

}  // namespace talvero::fast
