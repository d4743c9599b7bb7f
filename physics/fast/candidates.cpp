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

void Candidates::anchorAll() {
    const std::size_t n = circles.size();
    radius.resize(n);
    anchor.resize(n);
    drift.assign(n, 0.0f);
    driftSquared.assign(n, 0.0f);
    loose.resize(n);
    fixedCandidates.resize(n);
    looseCircles.clear();
    float maxRadius = 0.0f;
    bool anyFast = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Body& body = *circles[i];
        radius[i] = body.radius;
        anchor[i] = {body.x, body.y};
        loose[i] = !gridded(body);
        if (loose[i]) {
            looseCircles.push_back(static_cast<std::int32_t>(i));
        } else {
            maxRadius = std::max(maxRadius, body.radius);
            anyFast = anyFast || driftLimit(body) > smallestDrift;
        }
    }
    // The grids' cells are sized for these, and drift limits are capped at what they allow.
    widestDrift = anyFast ? largestDrift : smallestDrift;
    widestRadius = maxRadius;
    hot.resize(n);
    reach.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!loose[i]) {
            drift[i] = std::fmin(driftLimit(*circles[i]), widestDrift);
            driftSquared[i] = drift[i] * drift[i] * driftShrink;
        }
        syncHot(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        fixedCandidates[i].clear();
        if (!loose[i]) listFixed(i, anchor[i], drift[i]);
    }
    built = true;
}

void Candidates::anchorHere(std::size_t i) {
    const Body& body = *circles[i];
    anchorAt(i, {body.x, body.y}, {body.vx, body.vy});
}

void Candidates::anchorAt(std::size_t i, Vec2 at, Vec2 velocity) {
    anchor[i] = at;
    drift[i] = std::fmin(driftLimit(velocity), widestDrift);
    driftSquared[i] = drift[i] * drift[i] * driftShrink;
    syncHot(i);
    ++anchoredThisStep;
}

void Candidates::listFixed(std::size_t i, Vec2 centre, float slack) {
    std::vector<std::int32_t>& list = fixedCandidates[i];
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

void Candidates::makeLoose(std::size_t i) {
    const auto self = static_cast<std::int32_t>(i);
    loose[i] = 1;
    syncHot(i);
    looseCircles.insert(std::upper_bound(looseCircles.begin(), looseCircles.end(), self), self);
}

std::int32_t Candidates::fixedAfter(std::size_t i, std::int32_t f) const {
    if (loose[i]) return f + 1 < static_cast<std::int32_t>(fixed.size()) ? f + 1 : -1;
    const std::vector<std::int32_t>& list = fixedCandidates[i];
    const auto at = std::upper_bound(list.begin(), list.end(), f);
    return at == list.end() ? -1 : *at;
}

}  // namespace talvero::fast
