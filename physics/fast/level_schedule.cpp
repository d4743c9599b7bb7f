#include "physics/fast/level_schedule.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "physics/fast/phase_times.h"
#include "physics/fast/strips.h"
#include "physics/fast/work_timer.h"

namespace talvero::fast {

namespace {

// As in the levels' own run: the tests of this many calls at a time, then their calls.
constexpr std::uint32_t group = 64;
// Calls a thread may put off before it waits for the first of them.
constexpr std::size_t mostPutOff = 1024;
// Shares made again on the strips of the last ones before the strips are cut afresh: circles
// in a pile that keeps its calls move little.
constexpr int stripsKeptFor = 16;
// Runs timed before the strips may first be cut again by the threads' times, the most there
// may be between cuts (each cut waits twice as long as the last: a busy machine makes the
// times uneven whatever the cut), and how far the busiest thread may be above the mean before
// they are cut. The busiest thread sets the pace of all, and its neighbours wait for it: on 8
// threads a tolerance of a tenth, with up to 128 runs between cuts, left the busiest 8-21%
// above the mean, against 5-12% now.
constexpr std::uint32_t firstTimedRunsForCut = 8;
constexpr std::uint32_t mostTimedRunsForCut = 32;
constexpr double tolerance = 0.03;

}  // namespace

void LevelSchedule::cutStrips(const CallLevels& levels, const std::vector<Body*>& circles,
                              std::size_t threads, bool sortAgain) {
    const std::size_t n = circles.size();
    // Before any time is measured, a circle's work is its calls (and one, so that a circle
    // without calls of its own now still takes its share of the times).
    if (work_.size() != n) {
        work_.assign(n, 1.0f);
        for (const CallLevels::Ends& ends : levels.ends())
            work_[static_cast<std::size_t>(ends.circle)] += 1.0f;
    }
    double work = 0.0;
    for (const float w : work_)
        work += w;
    // The circles of levelled passes are gridded: their coordinates are finite. Cut again for
    // the times of the same circles, they are in the order of the last cut: where it is a
    // little out of date, the strips are only a little less straight.
    if (sortAgain || order_.size() != n) orderAcrossX(circles, order_);
    owner_.resize(n);
    double before = 0.0;
    for (const std::uint32_t i : order_) {
        owner_[i] = static_cast<std::uint32_t>(
            std::min(threads - 1, static_cast<std::size_t>(before * threads / work)));
        before += work_[i];
    }
}

void LevelSchedule::retune() {
    // Each thread's circles take as much of its time as they were thought to take of its work.
    for (std::size_t k = 0; k < shares_.size(); ++k) {
        const std::vector<std::uint32_t>& own = shares_[k]->circles;
        double work = 0.0;
        for (const std::uint32_t i : own)
            work += work_[i];
        if (work <= 0.0 || busy_[k] <= 0.0) continue;
        const auto scale = static_cast<float>(busy_[k] / work);
        for (const std::uint32_t i : own)
            work_[i] *= scale;
    }
}

void LevelSchedule::make(CallLevels& levels, const std::vector<SequenceCall>& sequence,
                         const std::vector<Body*>& circles, WorkerPool& pool) {
    TALVERO_TIME_PHASE(Phase::Shares);
    const std::size_t n = circles.size();
    const auto t = static_cast<std::size_t>(pool.threads());
    // Strips across x, each with about as much work for its thread: a call is its first
    // circle's. Where the cuts fall changes only how often threads wait.
    if (owner_.size() != n || shares_.size() != t || ++stripsAge_ >= stripsKeptFor) {
        stripsAge_ = 0;
        cutStrips(levels, circles, t, true);
        timedRunsForCut_ = firstTimedRunsForCut;
    }
    busy_.assign(t, 0.0);
    timedRuns_ = 0;
    // Shared circles: those on which calls are made by more than one thread. A call is made by
    // the thread of its first circle, so a circle is touched by another thread than its own
    // only as the second circle of a call; marked so, the few circles touched by one other
    // thread only wait for nothing.
    sharedCircle_.assign(n, 0);
    for (const SequenceCall& call : sequence) {
        if (call.other < 0) continue;
        const auto other = static_cast<std::size_t>(call.other);
        if (owner_[static_cast<std::size_t>(call.circle)] != owner_[other])
            sharedCircle_[other] = 1;
    }
    if (shares_.size() != t) {
        shares_.clear();
        for (std::size_t k = 0; k < t; ++k)
            shares_.push_back(std::make_unique<Share>());
    }
    for (const auto& share : shares_) {
        share->waits.clear();
        share->circles.clear();
    }
    for (std::size_t i = 0; i < n; ++i)
        shares_[owner_[i]]->circles.push_back(static_cast<std::uint32_t>(i));
    // Each level's pair calls, and its fixed-body calls, ordered by thread, on the threads: a
    // level to the thread where its first call falls, for as many calls each.
    const std::vector<CallLevels::Level>& bounds = levels.levels();
    const std::size_t total = levels.planned().size();
    const std::size_t levelCount = bounds.size() - 1;
    const CallLevels::Rearrangeable calls = levels.rearrangeable();
    ranges_.resize(levelCount * t);
    auto arrange = [&](int thread) {
        const auto j = static_cast<std::size_t>(thread);
        Share& share = *shares_[j];
        std::vector<std::uint32_t> at(t);
        // The calls from `begin` to `end` by thread, with each thread's range.
        const auto byThread = [&](std::uint32_t begin, std::uint32_t end, std::size_t level,
                                  std::uint32_t Range::*first, std::uint32_t Range::*last) {
            std::fill(at.begin(), at.end(), 0);
            for (std::uint32_t k = begin; k < end; ++k)
                ++at[owner_[static_cast<std::size_t>(calls.ends[k].circle)]];
            std::uint32_t next = 0;
            for (std::size_t k = 0; k < t; ++k) {
                Range& range = ranges_[level * t + k];
                range.*first = begin + next;
                at[k] = std::exchange(next, next + at[k]);
                range.*last = begin + next;
            }
            share.planned.resize(end - begin);
            share.ends.resize(end - begin);
            for (std::uint32_t k = begin; k < end; ++k) {
                const std::uint32_t to =
                    at[owner_[static_cast<std::size_t>(calls.ends[k].circle)]]++;
                share.planned[to] = calls.planned[k];
                share.ends[to] = calls.ends[k];
            }
            std::copy(share.planned.begin(), share.planned.end(), calls.planned + begin);
            std::copy(share.ends.begin(), share.ends.end(), calls.ends + begin);
        };
        for (std::size_t level = 0; level < levelCount; ++level) {
            const CallLevels::Level& l = bounds[level];
            if (std::min(t - 1, std::size_t{l.begin} * t / std::max<std::size_t>(total, 1)) != j)
                continue;
            byThread(l.begin, l.fixed, level, &Range::pairs, &Range::pairsEnd);
            byThread(l.fixed, bounds[level + 1].begin, level, &Range::fixed, &Range::fixedEnd);
        }
    };
    pool.run(arrange);
    // A wait for every call on a shared circle, counting the calls on that circle before it:
    // each thread counts the calls on every shared circle and keeps the waits of its own.
    const CallLevels::Ends* const arranged = levels.ends().data();
    auto listWaits = [&](int thread) {
        const auto j = static_cast<std::uint32_t>(thread);
        Share& share = *shares_[j];
        share.callsBefore.assign(n, 0);
        share.sharedCalls = 0;
        for (std::size_t k = 0; k < total; ++k) {
            const CallLevels::Ends& e = arranged[k];
            const auto circle = static_cast<std::size_t>(e.circle);
            const bool onCircle = sharedCircle_[circle] != 0;
            const bool onOther =
                e.other >= 0 && sharedCircle_[static_cast<std::size_t>(e.other)] != 0;
            if (!onCircle && !onOther) continue;
            const bool own = owner_[circle] == j;
            const auto at = static_cast<std::uint32_t>(k);
            for (const std::int32_t c : {e.circle, e.other}) {
                if (c < 0 || sharedCircle_[static_cast<std::size_t>(c)] == 0) continue;
                const auto u = static_cast<std::size_t>(c);
                const std::uint32_t before = share.callsBefore[u]++;
                if (own) share.waits.push_back({at, static_cast<std::uint32_t>(u), before, 0});
            }
            share.sharedCalls += own ? 1 : 0;
        }
        for (Wait& w : share.waits)
            w.perRun = share.callsBefore[w.circle];
    };
    pool.run(listWaits);
    sharedCalls_ = 0;
    for (const auto& share : shares_)
        sharedCalls_ += share->sharedCalls * static_cast<std::size_t>(levels.runs());
    allCalls_ = total * static_cast<std::size_t>(levels.runs());
    if (circles_ != n || !made_) made_ = std::make_unique<std::atomic<std::uint32_t>[]>(n);
    circles_ = n;
    levelsMade_ = levels.made();
}

bool LevelSchedule::run(CallLevels& levels, const std::vector<SequenceCall>& sequence,
                        const std::vector<Body*>& circles, WorkerPool& pool) {
    const auto threads = static_cast<std::size_t>(pool.threads());
    const std::size_t n = circles.size();
    if (levels.made() != levelsMade_ || shares_.size() != threads || circles_ != n) {
        make(levels, sequence, circles, pool);
    } else if (timedRuns_ >= timedRunsForCut_ && unbalanced()) {
        // The threads' times are the measure of their work: the strips cut again by them.
        retune();
        cutStrips(levels, circles, threads, false);
        timedRunsForCut_ = std::min(2 * timedRunsForCut_, mostTimedRunsForCut);
        stripsAge_ = 0;
        make(levels, sequence, circles, pool);
    }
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
    holdBack_.begin();
    auto call = [&](int t) {
        runThread(t, levels, sequence);
        holdBack_.arrive(t);
    };
    pool.run(call);
    work_seconds_ = 0.0;
    callsPutOff_ = 0;
    for (const auto& share : shares_)
        callsPutOff_ += share->putOffCalls;
    if (!stopped_.load(std::memory_order_relaxed)) {
        bool known = true;
        for (std::size_t k = 0; k < threads; ++k) {
            const Share& share = *shares_[k];
            busy_[k] += share.busy;
            known = known && share.ran >= 0.0;
            work_seconds_ += std::min(share.busy, share.ran);
        }
        if (!known) work_seconds_ = 0.0;
        ++timedRuns_;
        return true;
    }
    auto putBack = [&](int t) {
        levels.putBack(circles, shares_[static_cast<std::size_t>(t)]->circles);
    };
    pool.run(putBack);
    return false;
}

bool LevelSchedule::unbalanced() {
    double most = 0.0, all = 0.0;
    for (const double busy : busy_) {
        most = std::max(most, busy);
        all += busy;
    }
    if (most * static_cast<double>(busy_.size()) <= all * (1.0 + tolerance)) {
        // Balanced as they are: measured afresh from here.
        busy_.assign(busy_.size(), 0.0);
        timedRuns_ = 0;
        return false;
    }
    return true;
}

void LevelSchedule::runThread(int thread, const CallLevels& levels,
                              const std::vector<SequenceCall>& sequence) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    // The time spent making calls, waits left out, for cutting the strips.
    WorkTimer timer(share.busy, share.ran);
    using Clock = WorkTimer::Clock;
    const Wait* const waits = share.waits.data();
    const Wait* const waitsEnd = waits + share.waits.size();
    const Wait* wait = waits;  // the first wait of the calls not yet reached
    // The calls on a shared circle made before a wait's call in run `run` of the levels.
    std::uint32_t run = 0;
    const auto before = [&](const Wait& w) { return run * w.perRun + w.before; };
    const auto ready = [&](const Wait& w) {
        return made_[w.circle].load(std::memory_order_acquire) == before(w);
    };
    const auto release = [&](const Wait* first, const Wait* end) {
        for (; first != end; ++first)
            made_[first->circle].store(before(*first) + 1, std::memory_order_release);
    };
    const CallLevels::Planned* const calls = levels.planned().data();
    const CallLevels::Ends* const ends = levels.ends().data();
    const auto stop = [&] {
        stopped_.store(true, std::memory_order_relaxed);
        return false;
    };
    // Calls of `count` (at most a group) given as `chunk`, whose bits in `found` find their
    // contacts: pair calls, or fixed-body calls.
    const auto make = [&](const CallLevels::Planned* chunk, std::uint32_t count, bool pairs) {
        if (pairs) {
            return CallLevels::callPairs(sequence, chunk, CallLevels::overlapping(chunk, count),
                                         share.spare);
        }
        return CallLevels::callFixed(sequence, chunk, CallLevels::crossing(chunk, count));
    };

    // A call whose shared circle is not yet ready is put off, rather than waited for, and so is
    // every later call of the thread on a circle of a call put off (`blocked` counts those
    // calls per circle): each circle still meets its calls in the levels' order. The calls put
    // off are made in their order as soon as their waits are met, and all of them at the end of
    // each run of the levels.
    if (share.blocked.size() != circles_) share.blocked.assign(circles_, 0);
    if (share.blockedSet) std::fill(share.blocked.begin(), share.blocked.end(), 0);
    share.blockedSet = false;
    share.putOff.clear();
    share.putOffCalls = 0;
    std::size_t head = 0;  // of the calls put off, the first not yet made
    const auto circlesOf = [&](std::uint32_t at, auto&& visit) {
        visit(static_cast<std::size_t>(ends[at].circle));
        if (ends[at].other >= 0) visit(static_cast<std::size_t>(ends[at].other));
    };
    const auto putOff = [&](std::uint32_t at, const Wait* first, const Wait* end) {
        share.putOff.push_back({at, static_cast<std::uint32_t>(first - waits),
                                static_cast<std::uint32_t>(end - waits)});
        ++share.putOffCalls;
        circlesOf(at, [&](std::size_t c) { ++share.blocked[c]; });
        share.blockedSet = true;
    };
    const auto blocked = [&](std::uint32_t at) {
        bool any = false;
        circlesOf(at, [&](std::size_t c) { any = any || share.blocked[c] != 0; });
        return any;
    };
    // Makes the calls put off, from the first, while their waits are met; with `all`, waits for
    // them. False when the run is stopped, here or by another thread, or waited too long for.
    const auto catchUp = [&](bool all) {
        if (all) holdBack_.arrive(thread);
        for (; head < share.putOff.size(); ++head) {
            const PutOff& p = share.putOff[head];
            const Wait* const first = waits + p.waits;
            const Wait* const end = waits + p.waitsEnd;
            for (const Wait* w = first; w != end; ++w) {
                if (ready(*w)) continue;
                if (!all) return true;
                const Clock::time_point from = Clock::now();
                BoundedWait waiting;
                while (!ready(*w)) {
                    if (stopped_.load(std::memory_order_relaxed) || !waiting.pause()) {
                        if (!stopped_.exchange(true, std::memory_order_relaxed))
                            gaveUp_.store(true, std::memory_order_relaxed);
                        return false;
                    }
                }
                timer.waitedSince(from);
            }
            if (!make(calls + p.at, 1, ends[p.at].other >= 0)) return stop();
            release(first, end);
            circlesOf(p.at, [&](std::size_t c) { --share.blocked[c]; });
        }
        // Every call put off is made, and every count back at 0.
        share.putOff.clear();
        share.blockedSet = false;
        head = 0;
        return true;
    };
    // The calls from `first` on, `count` of them, of one level.
    const auto makeGroup = [&](std::uint32_t first, std::uint32_t count, bool pairs) {
        const std::uint32_t end = first + count;
        const Wait* const groupWaits = wait;
        while (wait != waitsEnd && wait->at < end)
            ++wait;
        bool readyAll = head == share.putOff.size();
        for (const Wait* w = groupWaits; readyAll && w != wait; ++w)
            readyAll = ready(*w);
        if (readyAll) {
            if (!make(calls + first, count, pairs)) return stop();
            release(groupWaits, wait);
            return true;
        }
        // Those that can be made now, side by side: the others' circles are not to be read.
        std::uint32_t now = 0;
        const Wait* w = groupWaits;
        for (std::uint32_t at = first; at < end; ++at) {
            const Wait* const callWaits = w;
            bool met = true;
            for (; w != wait && w->at == at; ++w)
                met = met && ready(*w);
            if (!met || blocked(at)) {
                putOff(at, callWaits, w);
                continue;
            }
            share.chunk[now] = calls[at];
            share.chunkWaits[now] = {static_cast<std::uint32_t>(callWaits - waits),
                                     static_cast<std::uint32_t>(w - waits)};
            ++now;
        }
        if (now != 0) {
            if (!make(share.chunk, now, pairs)) return stop();
            for (std::uint32_t k = 0; k < now; ++k)
                release(waits + share.chunkWaits[k].first, waits + share.chunkWaits[k].second);
        }
        return catchUp(share.putOff.size() - head > mostPutOff);
    };

    holdBack_.start(thread, static_cast<int>(shares_.size()));
    const std::size_t t = shares_.size();
    // The levels once for each pass they stand for, each time counting the calls on shared
    // circles on from the last.
    const auto runs = static_cast<std::uint32_t>(levels.runs());
    for (run = 0; run < runs; ++run) {
        wait = waits;
        for (std::size_t at = static_cast<std::size_t>(thread); at < ranges_.size(); at += t) {
            const Range& r = ranges_[at];
            if (r.pairs == r.pairsEnd && r.fixed == r.fixedEnd) continue;
            if (stopped_.load(std::memory_order_relaxed)) return;
            for (std::uint32_t first = r.pairs; first < r.pairsEnd; first += group) {
                if (!makeGroup(first, std::min(group, r.pairsEnd - first), true)) return;
            }
            for (std::uint32_t first = r.fixed; first < r.fixedEnd; first += group) {
                if (!makeGroup(first, std::min(group, r.fixedEnd - first), false)) return;
            }
            if (head != share.putOff.size() && !catchUp(false)) return;
        }
        if (!catchUp(true)) return;
    }
}

}  // namespace talvero::fast
