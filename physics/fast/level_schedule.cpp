#include "physics/fast/level_schedule.h"

#include <algorithm>

#include "physics/fast/strips.h"

namespace talvero::fast {

namespace {

// As in the levels' own run: the tests of this many calls at a time, then their calls.
constexpr std::uint32_t group = 64;
// Shares made again on the strips of the last ones before the strips are cut afresh: circles
// in a pile that keeps its calls move little.
constexpr int stripsKeptFor = 16;
// A call that finds its contact costs about this many that only test for it.
constexpr std::uint32_t contactCost = 6;

}  // namespace

void LevelSchedule::make(const CallLevels& levels, const std::vector<SequenceCall>& sequence,
                         const std::vector<Body*>& circles, int threads) {
    const std::size_t n = circles.size();
    const auto t = static_cast<std::size_t>(threads);
    const std::vector<CallLevels::Planned>& planned = levels.planned();
    // Strips across x, each with about as many calls made by its thread: a call is its first
    // circle's. Where the cuts fall changes only how often threads wait.
    if (owner_.size() != n || shares_.size() != t || ++stripsAge_ >= stripsKeptFor) {
        stripsAge_ = 0;
        // A circle's work: its calls, and several times as many for those that found their
        // contact in the levels' last run on one thread (where they were counted).
        count_.assign(n, 0);
        for (const CallLevels::Planned& p : planned)
            ++count_[static_cast<std::size_t>(sequence[p.call].circle)];
        if (contacts_.size() == n) {
            for (std::size_t i = 0; i < n; ++i)
                count_[i] += contactCost * contacts_[i];
        }
        std::size_t work = 0;
        for (const std::uint32_t w : count_)
            work += w;
        // The circles of levelled passes are gridded: their coordinates are finite.
        orderAcrossX(circles, order_);
        owner_.resize(n);
        std::size_t before = 0;
        for (const std::uint32_t i : order_) {
            owner_[i] = static_cast<std::uint32_t>(std::min(t - 1, before * t / work));
            before += count_[i];
        }
    }
    // Shared circles: those with calls made by more than one thread.
    constexpr std::uint32_t none = ~std::uint32_t{0};
    constexpr std::uint32_t shared = none - 1;
    std::vector<std::uint32_t>& seen = count_;
    seen.assign(n, none);
    const auto meet = [&](std::size_t circle, std::uint32_t thread) {
        if (seen[circle] == none) {
            seen[circle] = thread;
        } else if (seen[circle] != thread) {
            seen[circle] = shared;
        }
    };
    for (const CallLevels::Planned& p : planned) {
        const SequenceCall& call = sequence[p.call];
        const std::uint32_t thread = owner_[static_cast<std::size_t>(call.circle)];
        meet(static_cast<std::size_t>(call.circle), thread);
        if (call.other >= 0) meet(static_cast<std::size_t>(call.other), thread);
    }
    if (shares_.size() != t) {
        shares_.clear();
        for (std::size_t k = 0; k < t; ++k)
            shares_.push_back(std::make_unique<Share>());
    }
    for (const auto& share : shares_) {
        share->calls.clear();
        share->waits.clear();
        share->groups.clear();
        share->circles.clear();
    }
    for (std::size_t i = 0; i < n; ++i)
        shares_[owner_[i]]->circles.push_back(static_cast<std::uint32_t>(i));
    // Each thread's calls in the levels' order, a group per level in which it has calls, and a
    // wait for every call on a shared circle, counting the calls on that circle before it.
    std::vector<std::uint32_t> callsBefore(n, 0);
    sharedCalls_ = 0;
    const std::vector<CallLevels::Level>& bounds = levels.levels();
    for (std::size_t level = 0; level + 1 < bounds.size(); ++level) {
        for (const auto& share : shares_) {
            const auto at = static_cast<std::uint32_t>(share->calls.size());
            share->groups.push_back({at, at, at});
        }
        const auto add = [&](std::uint32_t k) {
            const CallLevels::Planned& p = planned[k];
            const SequenceCall& call = sequence[p.call];
            Share& share = *shares_[owner_[static_cast<std::size_t>(call.circle)]];
            const auto at = static_cast<std::uint32_t>(share.calls.size());
            share.calls.push_back(p);
            bool onShared = false;
            for (const std::int32_t circle : {call.circle, call.other}) {
                if (circle < 0) continue;
                const auto u = static_cast<std::size_t>(circle);
                if (seen[u] == shared) {
                    share.waits.push_back({at, static_cast<std::uint32_t>(u), callsBefore[u]});
                    onShared = true;
                }
                ++callsBefore[u];
            }
            sharedCalls_ += onShared ? 1 : 0;
        };
        for (std::uint32_t k = bounds[level].begin; k < bounds[level].fixed; ++k)
            add(k);
        for (const auto& share : shares_)
            share->groups.back().fixed = static_cast<std::uint32_t>(share->calls.size());
        for (std::uint32_t k = bounds[level].fixed; k < bounds[level + 1].begin; ++k)
            add(k);
        for (const auto& share : shares_) {
            Group& g = share->groups.back();
            g.end = static_cast<std::uint32_t>(share->calls.size());
            if (g.begin == g.end) share->groups.pop_back();
        }
    }
    allCalls_ = planned.size();
    if (circles_ != n || !made_) made_ = std::make_unique<std::atomic<std::uint32_t>[]>(n);
    circles_ = n;
    levelsMade_ = levels.made();
}

bool LevelSchedule::run(CallLevels& levels, const std::vector<SequenceCall>& sequence,
                        const std::vector<Body*>& circles, WorkerPool& pool) {
    const int threads = pool.threads();
    // Sharing the calls out costs about as much as making the levels: it pays for levels that
    // serve many steps, which those that have served a few mostly do.
    if (levels.made() != levelsSeen_) {
        levelsSeen_ = levels.made();
        runsOfLevels_ = 0;
    }
    // Those runs count the contacts, for cutting the strips.
    shared_ = runsOfLevels_ >= runsBeforeSharing;
    if (++runsOfLevels_ <= runsBeforeSharing) return levels.run(sequence, circles, &contacts_);
    if (levels.made() != levelsMade_ || shares_.size() != static_cast<std::size_t>(threads) ||
        circles_ != circles.size()) {
        make(levels, sequence, circles, threads);
    }
    const std::size_t n = circles.size();
    stopped_.store(false, std::memory_order_relaxed);
    gaveUp_.store(false, std::memory_order_relaxed);
    levels.makeRoom(n);
    // Each thread keeps and puts back its own circles, which stay in its cache.
    auto prepare = [&](int t) {
        const std::vector<std::uint32_t>& own = shares_[static_cast<std::size_t>(t)]->circles;
        levels.save(circles, own);
        for (const std::uint32_t i : own)
            made_[i].store(0, std::memory_order_relaxed);
    };
    pool.run(prepare);
    auto call = [&](int t) { runThread(t, sequence); };
    pool.run(call);
    if (!stopped_.load(std::memory_order_relaxed)) return true;
    auto putBack = [&](int t) {
        levels.putBack(circles, shares_[static_cast<std::size_t>(t)]->circles);
    };
    pool.run(putBack);
    return false;
}

void LevelSchedule::runThread(int thread, const std::vector<SequenceCall>& sequence) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    const Wait* wait = share.waits.data();
    const Wait* const waitsEnd = wait + share.waits.size();
    // Waits until every earlier call on the shared circles of calls before `end` is made;
    // false when another thread has stopped the run, or when this one has waited too long.
    const auto waitUntil = [&](std::uint32_t end) {
        for (const Wait* w = wait; w != waitsEnd && w->at < end; ++w) {
            BoundedWait waiting;
            while (made_[w->circle].load(std::memory_order_acquire) != w->before) {
                if (stopped_.load(std::memory_order_relaxed)) return false;
                if (!waiting.pause()) {
                    gaveUp_.store(true, std::memory_order_relaxed);
                    stopped_.store(true, std::memory_order_relaxed);
                    return false;
                }
            }
        }
        return true;
    };
    // Counts the calls before `end` as made on their shared circles.
    const auto release = [&](std::uint32_t end) {
        for (; wait != waitsEnd && wait->at < end; ++wait)
            made_[wait->circle].store(wait->before + 1, std::memory_order_release);
    };
    const CallLevels::Planned* calls = share.calls.data();
    for (const Group& g : share.groups) {
        if (stopped_.load(std::memory_order_relaxed)) return;
        for (std::uint32_t first = g.begin; first < g.fixed; first += group) {
            const std::uint32_t count = std::min(group, g.fixed - first);
            if (!waitUntil(first + count)) return;
            const std::uint64_t found = CallLevels::overlapping(calls + first, count);
            if (!CallLevels::callPairs(sequence, calls + first, found, share.spare)) {
                stopped_.store(true, std::memory_order_relaxed);
                return;
            }
            release(first + count);
        }
        for (std::uint32_t first = g.fixed; first < g.end; first += group) {
            const std::uint32_t count = std::min(group, g.end - first);
            if (!waitUntil(first + count)) return;
            const std::uint64_t found = CallLevels::crossing(calls + first, count);
            if (!CallLevels::callFixed(sequence, calls + first, found)) {
                stopped_.store(true, std::memory_order_relaxed);
                return;
            }
            release(first + count);
        }
    }
}

}  // namespace talvero::fast
