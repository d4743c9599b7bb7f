// The strip walk's lists kept from run to run: which circles start again when a run begins,
// and the lists carried along with circles that move together, with the starts and drift
// limits that carrying reckons with.
#include <algorithm>
#include <cmath>

#include "physics/fast/phase_times.h"
#include "physics/fast/strip_walk.h"

namespace talvero::fast {

namespace {

// Circles that start again before a run are listed again alone while there are no more than
// this (one in so many, and a few), and no more than so many in all since the grid was made:
// every listing near one of them visits all of them.
constexpr std::size_t keptRestartsOneIn = 256;
constexpr std::size_t keptMovedOneIn = 64;
constexpr std::size_t keptFew = 8;
// Up to one circle in so many beyond their slack, the grid is made again and those near them
// listed again on the threads; beyond that everything is listed afresh.
constexpr std::size_t relistedOneIn = 16;
// A circle that has drifted half its slack since it was listed, or whose speed now asks for a
// slack wider than it was listed with by more than this, starts again too.
constexpr float keptSlackUsed = 0.25f;  // of the slack squared
constexpr float keptSlackShort = 1.0f;
// The float test of a drift against the slack can err by 4u relative: shrunk, it errs only
// towards stopping.
constexpr float slackShrink = 1.0f - 1.0f / 65536.0f;

// A start carried by (x, y), rounded to float once.
Vec2 carriedBy(Vec2 start, double x, double y) {
    return {static_cast<float>(double{start.x} + x), static_cast<float>(double{start.y} + y)};
}

}  // namespace

bool StripWalk::keepLists(const Candidates& c, WorkerPool& pool) {
    if (!listed_) return false;
    TALVERO_TIME_PHASE(Phase::Lists);
    // The circles' mean motion now, which the lists may be carried on by (the integration has
    // just moved each circle by its velocity).
    double vx = 0.0, vy = 0.0;
    for (const auto& share : shares_) {
        vx += share->sumVx;
        vy += share->sumVy;
        share->beyond.clear();
        share->beyondCarried = 0;
        share->widestCoordinate = 0.0f;
    }
    meanVx_ = static_cast<float>(vx / static_cast<double>(circles_));
    meanVy_ = static_cast<float>(vy / static_cast<double>(circles_));
    const Carried next{carried_.x + double{meanVx_}, carried_.y + double{meanVy_}};
    // A circle that has used up much of its slack, or now moves faster than when it was
    // listed, starts again too: with the slack it has left it would soon stop the threads.
    const auto used = [&](const Mover& m, Vec2 at, std::uint32_t i) {
        const float ex = m.x - at.x;
        const float ey = m.y - at.y;
        return !(ex * ex + ey * ey < slackSquared_[i] * keptSlackUsed);
    };
    outgrown_.resize(circles_);
    onOwnCircles(pool, circles_, [&](int t, std::uint32_t i) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        const Mover& m = movers_[i];
        const bool outgrown = slackOutgrown(c, m, slack_[i] + keptSlackShort);
        outgrown_[i] = outgrown;
        if (outgrown || used(m, at_[i], i)) share.beyond.push_back(i);
        share.beyondCarried += outgrown || used(m, carriedBy(start_[i], next.x, next.y), i);
        share.widestCoordinate = std::max({share.widestCoordinate, std::fabs(m.x), std::fabs(m.y)});
    });
    std::size_t still = 0, carried = 0;
    float widest = 0.0f;
    for (const auto& share : shares_) {
        still += share->beyond.size();
        carried += share->beyondCarried;
        widest = std::max(widest, share->widestCoordinate);
    }
    if (carried < still && carry(next, widest)) {
        // Carried on: every circle's slack counted from its carried start, and its fixed list
        // made again where it has been carried beyond the room it was made with.
        for (const auto& share : shares_)
            share->beyond.clear();
        onOwnCircles(pool, circles_, [&](int t, std::uint32_t i) {
            Share& share = *shares_[static_cast<std::size_t>(t)];
            const Mover& m = movers_[i];
            at_[i] = carriedStart(start_[i]);
            slackSquared_[i] = slackSquaredOf(slack_[i]);
            if (outgrown_[i] || used(m, at_[i], i)) {
                share.beyond.push_back(i);  // listed again, fixed bodies and all
                return;
            }
            const double fx = double{at_[i].x} - double{fixedAt_[i].x};
            const double fy = double{at_[i].y} - double{fixedAt_[i].y};
            const double room = double{fixedRoom_[i]} * (1.0 - 0x1p-20);
            if (!(fx * fx + fy * fy <= room * room)) listFixed(c, t, i);
        });
    }
    touched_.clear();
    for (const auto& share : shares_)
        touched_.insert(touched_.end(), share->beyond.begin(), share->beyond.end());
    std::sort(touched_.begin(), touched_.end());
    if (touched_.empty()) return true;
    if (touched_.size() <= keptFew + circles_ / keptRestartsOneIn &&
        moved_.size() + touched_.size() <= keptFew + circles_ / keptMovedOneIn) {
        ++listings_.alone;
        return repair(c, true);
    }
    if (touched_.size() > circles_ / relistedOneIn) return false;
    ++listings_.around;
    return relistAround(c, pool);
}

bool StripWalk::carry(Carried to, float widest) {
    // Every carried start in this run, and every start made again in it (a circle moves less
    // than its slack before it stops the threads, and a run stops a few dozen times at most),
    // lies within this of the origin, and is rounded by at most a unit in the last place there.
    const double within = 2.0 * double{widest} + 1024.0;
    if (!(within < 0x1p20) || !std::isfinite(to.x) || !std::isfinite(to.y)) return false;
    carried_ = to;
    carriedWithin_ = static_cast<float>(within);
    carriedRounding_ = std::ldexp(1.0f, std::ilogb(carriedWithin_) - 23);
    return true;
}

bool StripWalk::startAgain(std::uint32_t x, float slack) {
    const Mover& m = movers_[x];
    if (carried_ == Carried{}) {
        start_[x] = at_[x] = {m.x, m.y};
    } else {
        // Where a start carried as far as the others' lands on the circle.
        if (!(std::fabs(m.x) < carriedWithin_ && std::fabs(m.y) < carriedWithin_)) return false;
        start_[x] = {static_cast<float>(double{m.x} - carried_.x),
                     static_cast<float>(double{m.y} - carried_.y)};
        at_[x] = carriedStart(start_[x]);
    }
    slack_[x] = slack;
    slackSquared_[x] = slackSquaredOf(slack);
    return true;
}

Vec2 StripWalk::carriedStart(Vec2 start) const {
    return carried_ == Carried{} ? start : carriedBy(start, carried_.x, carried_.y);
}

float StripWalk::slackSquaredOf(float slack) const {
    const float room = slack - carriedRounding_;
    return room * room * slackShrink;
}

}  // namespace talvero::fast
