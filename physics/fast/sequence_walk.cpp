#include "physics/fast/sequence_walk.h"

#include <algorithm>
#include <bit>

#include "physics/fast/candidates.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/strips.h"
#include "physics/fast/turn_calls.h"

namespace talvero::fast {

namespace {

constexpr std::uint64_t none = ~std::uint64_t{0};
// Passes made on the strips of the last cut before the strips are cut afresh: where they fall
// changes only how often threads wait.
constexpr int stripsKeptFor = 64;
// A call's place in the walk: its circle's index above these bits, its place in the turn below.
constexpr int turnBits = 24;

}  // namespace

void SequenceWalk::cutStrips(const std::vector<Body*>& circles, int threads) {
    const std::size_t n = circles.size();
    // The circles of a sequence are gridded: their coordinates are finite.
    orderAcrossX(circles, order_);
    owner_.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        owner_[order_[k]] = static_cast<std::uint32_t>(k * static_cast<std::size_t>(threads) / n);
    for (const auto& share : shares_)
        share->circles.clear();
    for (std::size_t i = 0; i < n; ++i)
        shares_[owner_[i]]->circles.push_back(static_cast<std::uint32_t>(i));
}

bool SequenceWalk::run(const Candidates& c, const std::vector<PartnerList>& later, WorkerPool& pool,
                       bool& found, SequenceCall& stopCall) {
    const int threads = pool.threads();
    const std::size_t n = c.circles.size();
    if (shares_.size() != static_cast<std::size_t>(threads)) {
        shares_.clear();
        for (int t = 0; t < threads; ++t)
            shares_.push_back(std::make_unique<Share>());
        places_ = std::make_unique<Place[]>(static_cast<std::size_t>(threads));
        stripsAge_ = stripsKeptFor;
        gathered_ = false;
    }
    if (circles_ != n || !callers_) {
        callers_ = std::make_unique<std::atomic<std::uint64_t>[]>(n);
        circles_ = n;
        stripsAge_ = stripsKeptFor;
        gathered_ = false;
    }
    if (!gathered_) {
        if (++stripsAge_ >= stripsKeptFor) {
            cutStrips(c.circles, threads);
            stripsAge_ = 0;
        }
        for (std::size_t i = 0; i < n; ++i)
            callers_[i].store(0, std::memory_order_relaxed);
        // Every thread's calls and the circles' callers first, then the walk.
        auto gathering = [&](int t) { gather(t, c, later); };
        pool.run(gathering);
        gathered_ = true;
    }
    stop_.store(none, std::memory_order_relaxed);
    // No thread has made a call of this pass yet.
    for (int t = 0; t < threads; ++t)
        places_[static_cast<std::size_t>(t)].next.store(0, std::memory_order_relaxed);
    auto walking = [&](int t) { walk(t); };
    pool.run(walking);

    // Every call after the stop that was made is undone, the latest first, so that each circle
    // takes what it held before the first of them.
    const std::uint64_t stop = stop_.load(std::memory_order_relaxed);
    undoing_.clear();
    std::uint64_t firstFound = none;
    for (const auto& share : shares_) {
        firstFound = std::min(firstFound, share->firstFound);
        for (const Undo& u : share->undo) {
            if (u.at > stop) undoing_.push_back(u);
        }
    }
    std::sort(undoing_.begin(), undoing_.end(),
              [](const Undo& a, const Undo& b) { return a.at > b.at; });
    for (const Undo& u : undoing_) {
        u.circle->x = u.x;
        u.circle->y = u.y;
        u.circle->vx = u.vx;
        u.circle->vy = u.vy;
    }
    found = firstFound != none && firstFound <= stop;
    if (stop == none) return false;
    for (const auto& share : shares_) {
        for (const Call& call : share->calls) {
            if (call.at == stop) stopCall = call.call;
        }
    }
    return true;
}

void SequenceWalk::gather(int thread, const Candidates& c, const std::vector<PartnerList>& later) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.calls.clear();
    const auto me = static_cast<std::uint32_t>(thread);
    const std::uint64_t bit = std::uint64_t{1} << me;
    for (const std::uint32_t i : share.circles) {
        // The place of the k-th call of circle i's turn: turns come in list order.
        std::uint64_t at = std::uint64_t{i} << turnBits;
        callsOfTurn(c, later, i, [&](const SequenceCall& call) {
            share.calls.push_back({call, at++});
            if (call.other >= 0 && owner_[static_cast<std::size_t>(call.other)] != me)
                callers_[static_cast<std::size_t>(call.other)].fetch_or(bit,
                                                                        std::memory_order_relaxed);
        });
    }
}

void SequenceWalk::walk(int thread) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.undo.clear();
    share.firstFound = none;
    const auto me = static_cast<std::uint32_t>(thread);
    const std::uint64_t bit = std::uint64_t{1} << me;
    std::atomic<std::uint64_t>& myPlace = places_[me].next;
    const auto keep = [&](std::uint64_t k, Body& b) {
        share.undo.push_back({k, &b, b.x, b.y, b.vx, b.vy});
    };
    // The first stop: the least place at which a call left a circle at its limit.
    const auto stopAt = [&](std::uint64_t k) {
        std::uint64_t now = stop_.load(std::memory_order_relaxed);
        while (k < now && !stop_.compare_exchange_weak(now, k, std::memory_order_relaxed)) {
        }
    };
    for (const Call& next : share.calls) {
        const std::uint64_t k = next.at;
        const SequenceCall& call = next.call;
        myPlace.store(k, std::memory_order_release);
        if (k > stop_.load(std::memory_order_relaxed)) return;
        const auto a = static_cast<std::size_t>(call.circle);
        const bool pair = call.other >= 0;
        std::uint64_t others = callers_[a].load(std::memory_order_relaxed);
        if (pair) {
            const auto b = static_cast<std::size_t>(call.other);
            others |= callers_[b].load(std::memory_order_relaxed);
            others |= std::uint64_t{1} << owner_[b];
        }
        // Every other thread that calls on these circles past this call.
        for (others &= ~bit; others != 0; others &= others - 1) {
            const auto other = static_cast<std::size_t>(std::countr_zero(others));
            std::uint32_t spins = 0;
            while (places_[other].next.load(std::memory_order_acquire) <= k) {
                if (k > stop_.load(std::memory_order_relaxed)) return;
                pauseWhileWaiting(spins);
            }
        }
        Body& first = *call.a;
        Body& second = *call.b;
        bool atLimit = false;
        if (pair) {
            // collidePairWithin, with what the call changes kept first.
            const Vec2 dpos{first.x - second.x, first.y - second.y};
            const float s = dpos.x * dpos.x + dpos.y * dpos.y;
            if (s <= call.limit) {
                keep(k, first);
                keep(k, second);
                collideOverlappingPair(first, second, dpos, s, first.radius + second.radius);
                share.firstFound = std::min(share.firstFound, k);
                atLimit = Candidates::beyond(first, call.anchorA, call.driftSquaredA) ||
                          Candidates::beyond(second, call.anchorB, call.driftSquaredB);
            }
        } else if (!wallLineMisses(second, first)) {
            keep(k, first);
            collideFixed(first, second);
            share.firstFound = std::min(share.firstFound, k);
            atLimit = Candidates::beyond(first, call.anchorA, call.driftSquaredA);
        }
        if (atLimit) {
            // The place stays at this call: no later call on its circles begins.
            stopAt(k);
            return;
        }
    }
    myPlace.store(none, std::memory_order_release);
}

}  // namespace talvero::fast
