// A step's contact passes made on several threads, with the bits of the walk in its one order.
//
// A call changes its two circles and nothing else, so any schedule in which every circle meets
// its calls in the walk's order gives the same bits. Here the calls are made turn by turn: a
// turn is one circle's calls of a pass (its fixed candidates, then its later ones), and the
// turns are shared out by strips across x, each thread making the turns of its circles in the
// walk's order, pass after pass, all in one job.
//
// Everything a turn may reach is known before the passes: each circle gets a slack (a few
// pixels, more for a fast one), and as long as every circle stays within its slack of where it
// was when the passes began, its turn calls only on the later circles and fixed bodies listed
// for it then, and two turns that are far enough apart reach no circle in common. So a turn
// waits only for the turns of other threads that are close enough to share a circle with it
// (at the edges of the strips): for those of them that come before it in the walk's order to
// be done, and those that come after it wait for it. The earliest turn not yet made never
// waits, so nothing deadlocks. Circles are tested at the moment of each call, as in the walk
// on one thread, so a call is made exactly when the walk in order makes it.
//
// A call that takes a circle as far as its slack ends the schedule there: every turn from the
// turn of that call on, in the walk's order, is undone from a record of what the calls
// changed, newest first. That turn is then made alone, testing every body (a circle that went
// so far in one call, a ball squeezed through a wall, may well do it again), and the passes go
// on from the next turn with everything listed afresh. After a few such stops the rest is left
// to the walk on one thread; so it is too when a turn has waited for a few milliseconds, as it
// does on a machine whose cores are busy with other work: there a thread waited for may not run
// for many milliseconds, and every turn at a strip's edge would wait as long.
//
// The lists outlast a step: as long as the world is the same, the next run lists again only the
// circles that have used half their slack since or now move too fast for it (most of a landing
// pile moves far less in a step), with those near them, as after a stop; where many have, or
// the lists have served a few runs, everything is listed afresh.
//
// Circles that move together, as a block falls free, keep their lists too: the lists are
// carried along with the circles' mean motion, each circle's slack now counted from its start
// moved on by how far they have been carried. Two circles carried alike are as far apart as
// when they were listed, whatever the distance carried, so the same lists hold (with room for
// the rounding of the carried starts). The fixed bodies stay where they are: a circle's fixed
// list is made with room to be carried a few pixels, and made again where it has been carried
// further.
//
// The calls are made on records of the circles' fields in list order (fast/mover.h), loaded
// when the passes begin and stored back when they end.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/fast/candidates.h"
#include "physics/fast/hold_back.h"
#include "physics/fast/mover.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/ranges.h"
#include "physics/fast/start_grid.h"
#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class StripWalk {
  public:
    // Where the threads left the passes: the first turn left to one thread.
    struct Place {
        int pass;
        std::size_t circle;
    };

    // Makes `passes` contact passes over the core's circles and fixed bodies on the pool's
    // threads. False when the world does not suit it (a circle not gridded, circles spread too
    // far and thin): nothing is changed then. Otherwise the bodies are as the walk in order
    // leaves them just before turn `left` (pass `passes` when every turn is made).
    bool run(const Candidates& c, int passes, WorkerPool& pool, Place& left);

    // The seconds of work the threads did in the walks of the last run: each thread's time
    // making turns, waits and any time it did not run left out. 0 where that cannot be told.
    double work() const { return work_; }
    // The seconds the pool's threads spent in the walks' jobs of the last run, waits and all
    // (WorkerPool::jobSeconds).
    double walkJobSeconds() const { return walkJobs_; }
    // Whether every thread had the processor for its whole time making turns in the last run
    // (as far as the system tells): where not, other work took their cores for a while, and
    // the time of their jobs is no measure of their work.
    bool undisturbed() const { return undisturbed_; }

    // Runs visit(t, i) for each of the `circles` circles on the pool's threads, each on the
    // thread that made its turns in the last run where the strips were shared out for as many
    // circles on as many threads, else by ranges. The circles are numbered row by row across a
    // wide world, and the strips run across x: by ranges each thread would fetch the records
    // that the others' turns have just written.
    template <class Visit>
    void onOwnCircles(WorkerPool& pool, std::size_t circles, Visit&& visit) {
        if (ownedFor_ != circles || shares_.size() != static_cast<std::size_t>(pool.threads())) {
            onRanges(pool, circles, [&](int t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    visit(t, static_cast<std::uint32_t>(i));
            });
            return;
        }
        auto job = [&](int t) {
            for (const std::uint32_t i : shares_[static_cast<std::size_t>(t)]->circles)
                visit(t, i);
        };
        pool.run(job);
    }

    // Turns the threads put off in the last run, for measuring.
    std::size_t turnsPutOff() const { return turnsPutOff_; }
    // For tests: thread `thread` of the next runs makes its first turn only once every other
    // thread has finished or waits (fast/hold_back.h); -1 for none.
    void holdBack(int thread) { holdBack_.hold(thread); }

    // How often the last runs stopped at a circle that went as far as its slack, and how
    // many runs there were, for measuring.
    std::uint64_t stops() const { return stops_; }
    // How often a run listed every circle afresh, and how often it listed again only the
    // circles that moved since the last, alone or with those around them, for measuring.
    struct Listings {
        std::uint64_t afresh = 0, alone = 0, around = 0;
    };
    Listings listings() const { return listings_; }
    // Whether the lists are whole (for tests, and slow): every circle is within its slack of its
    // start, as after a run that made every pass, its lists hold every later circle and fixed
    // body that can touch it while both are so, and two turns of different strips that can
    // reach a circle in common each wait for the other.
    bool listsWhole(const Candidates& c) const;

  private:
    // A later candidate: its index and the overlap limit of the pair.
    struct Later {
        std::int32_t index;
        float limit;
    };
    // A turn of a thread put off: its place in the walk's order, its circle, its pass, where
    // the circle is among the thread's own, and its first wait not known to be met.
    struct PutOff {
        std::uint64_t place;
        std::uint32_t circle, pass, slot, wait;
    };
    // What a call changed, for undoing it: the circle's motion before the call.
    struct Undo {
        std::uint64_t place;  // of the turn
        std::uint32_t circle;
        float x, y, vx, vy;
    };
    // One thread's share: its circles, and the lists of a range of circles it makes.
    struct alignas(64) Share {
        std::vector<std::uint32_t> circles;  // its own, ascending
        // Of a range of circles when they are shared out: those of each strip, ascending.
        std::vector<std::vector<std::uint32_t>> byStrip;
        std::size_t firstSlot = 0;         // of its circles' counters, in order
        std::vector<Later> later;          // of circles it listed, mostly its own
        std::vector<std::int32_t> fixed;   // of circles it listed, mostly its own
        std::vector<std::uint32_t> waits;  // of its own circles
        std::vector<Undo> undo;
        std::vector<std::uint32_t> beyond;  // of its own, to start again when a run begins
        // The turns put off in a walk, and per circle how many of them may touch it.
        std::vector<PutOff> putOff;
        std::size_t putOffTurns = 0;  // in the walk
        std::vector<std::uint16_t> blocked;
        bool blockedSet = false;  // some count may not be 0
        Body scratch{};           // the fixed calls' circle
        float widestRadius = 0.0f;
        float widestSlack = 0.0f;
        double sumVx = 0.0, sumVy = 0.0;
        // Of its own circles when a run begins: how many would have used half their slack
        // were the lists carried on by the mean motion, and their largest coordinate.
        std::size_t beyondCarried = 0;
        float widestCoordinate = 0.0f;
        bool allGridded = true;
        bool fits = true;     // its circles to list again fit the cells
        bool called = false;  // a call was made in the run
        // Seconds making turns in the last walk, waits left out, and seconds the thread ran in
        // it (negative where not known).
        double busy = 0.0, ran = -1.0;
    };
    // A circle's start, radius and slack, kept per place of the grid (StartGrid::members), so
    // that a listing reads the circles of a cell side by side.
    struct Placed {
        float x, y, radius, slack;
    };
    // Per circle: where its lists are in the shares that made them.
    struct Lists {
        std::uint32_t later, laterEnd, fixed, fixedEnd, waits, waitsEnd;
        std::uint32_t listedBy;  // the share that holds its later list
        std::uint32_t fixedBy;   // the share that holds its fixed list
    };

    bool load(const Candidates& c, WorkerPool& pool);
    // The lists of the last run, where they may serve this one, with the circles that have used
    // half their slack since, or now move too fast for it, listed again; false where everything
    // is to be listed afresh.
    bool keepLists(const Candidates& c, WorkerPool& pool);
    // A circle's slack: for its speed where it may meet a fixed body, else for its speed
    // against the circles' mean motion.
    float slackAt(const Candidates& c, const Mover& m) const;
    // Whether slackAt(c, m) > slack.
    bool slackOutgrown(const Candidates& c, const Mover& m, float slack) const;
    bool prepare(const Candidates& c, WorkerPool& pool);
    // The grid of the circles' starts made afresh, with their records by place.
    void makeGrid(WorkerPool& pool);
    void cutStrips(int threads);
    // Each circle's owner, the thread whose strip holds its start, and each thread's circles.
    void shareOut(WorkerPool& pool);
    // Circle i's lists, into the thread's share, from the cells around `cell`.
    void listCircle(const Candidates& c, int thread, std::size_t i,
                    std::pair<std::int32_t, std::int32_t> cell, OverlapLimits& limits);
    // Circle i's waits, into its owner's share.
    void listWaitsOf(std::size_t i, std::pair<std::int32_t, std::int32_t> cell);
    // visit(j) for the circles in the cells within `cells` of `cell`, and those that moved.
    template <class Visit>
    void forNear(std::pair<std::int32_t, std::int32_t> cell, std::int32_t cells,
                 Visit&& visit) const;
    // visit(j) for the circles after i in the cells next to `cell`, and those that moved.
    template <class Visit>
    void forLaterNear(std::pair<std::int32_t, std::int32_t> cell, std::uint32_t i,
                      Visit&& visit) const;
    // The cell of circle i's start.
    std::pair<std::int32_t, std::int32_t> cellOf(std::size_t i) const {
        return movedSince_[i]
                   ? grid_.cellAt(start_[i])
                   : std::pair<std::int32_t, std::int32_t>{grid_.cellX(i), grid_.cellY(i)};
    }
    // After a turn made alone: the circles it took beyond their slack start again where they
    // are, with their lists and those of the circles near them made again, on one thread.
    // False when that cannot be (a slack wider than the cells allow): nothing is left half done
    // that a full prepare does not make again. With `all`, every circle in `touched_` starts
    // again, beyond its slack or not.
    bool repair(const Candidates& c, bool all = false);
    // The same for the many circles in `touched_` that start again between runs: the grid made
    // again, and the lists of those circles and of the circles near them, on the threads.
    bool relistAround(const Candidates& c, WorkerPool& pool);
    // The waits of the thread's own circles.
    void listWaits(int thread);
    // Whether circle u's later list holds circle x, and whether u's turn waits for x's.
    bool listsLater(std::size_t u, std::uint32_t x) const;
    bool waitsFor(std::size_t u, std::uint32_t x) const;
    void walk(const Candidates& c, int thread, int passes, Place from);
    // Turn of circle i in the pass, at `place`; false when a call took a circle beyond its
    // slack.
    bool turn(const Candidates& c, Share& share, std::size_t i, std::uint64_t place);
    bool beyond(std::size_t i) const {
        const Mover& m = movers_[i];
        const float ex = m.x - at_[i].x;
        const float ey = m.y - at_[i].y;
        return !(ex * ex + ey * ey < slackSquared_[i]);
    }
    void undoAfter(std::uint64_t place);
    // Circle i's turn on the caller's thread, every fixed body and every later circle tested
    // at the moment of its call, as the walk in order tests them: for the turn of a stop.
    void turnAlone(const Candidates& c, std::size_t i);

    std::vector<std::unique_ptr<Share>> shares_;
    std::vector<Mover> movers_;
    // Per circle: its start where the lists were made (every start as far from every other as
    // then), and that start carried as far as the lists have been (`carried_`), where the circle
    // is to be, within its slack, in this run. Its drift limit, slackSquared_, leaves room for
    // the rounding of the carried starts.
    std::vector<Vec2> start_, at_;
    std::vector<float> slack_, slackSquared_;
    struct Carried {
        double x = 0.0, y = 0.0;
        bool operator==(const Carried&) const = default;
    };
    Carried carried_;
    float carriedRounding_ = 0.0f;         // at most, of a carried start from where it is reckoned
    float carriedWithin_ = 0.0f;           // of the origin, every carried start of the run
    std::vector<unsigned char> outgrown_;  // per circle, its slack, when this run began
    // The lists carried on to `to`, the circles' coordinates within `widest` of the origin;
    // false where they are too far out for the rounding to be small.
    bool carry(Carried to, float widest);
    // Circle x starts again where it is, with this slack; false where its carried start
    // would lie beyond carriedWithin_.
    bool startAgain(std::uint32_t x, float slack);
    // The carried start of a circle, and its drift limit for its slack.
    Vec2 carriedStart(Vec2 start) const;
    float slackSquaredOf(float slack) const;
    // Where each circle's fixed list was made, and how much further than its slack it reaches.
    std::vector<Vec2> fixedAt_;
    std::vector<float> fixedRoom_;
    // Circle i's fixed list, made at its carried start, into the thread's share.
    void listFixed(const Candidates& c, int thread, std::size_t i);
    std::vector<Lists> lists_;
    std::vector<std::uint32_t> owner_;
    // Per circle, at its slot: the passes whose turn of it is made. Each thread's circles have
    // their counters side by side, from a cache line of their own (Share::firstSlot), so that
    // a thread marking its turns made does not take lines from the threads reading theirs.
    static constexpr std::size_t countersPerLine = 16;
    struct alignas(64) Counters {
        std::atomic<std::uint32_t> at[countersPerLine];
    };
    std::unique_ptr<Counters[]> done_;
    std::size_t doneLines_ = 0;
    std::size_t doneFor_ = 0;  // the threads it is laid out for
    // The counts of a run go on from runBase_, past every count of the runs before it, so that
    // each thread sets its own counters as its walk begins.
    std::uint32_t runBase_ = 0;
    void nextRun(int passes);
    std::vector<std::uint32_t> slot_;
    std::atomic<std::uint32_t>& counter(std::size_t slot) {
        return done_[slot / countersPerLine].at[slot % countersPerLine];
    }
    // The slots laid out again after the threads' circles are shared out afresh.
    void placeCounters();
    std::size_t ownedFor_ = 0;  // the circles that the shares' own circles are of, or 0
    StartGrid grid_;
    std::vector<Placed> placed_;  // as the grid was made; not of circles moved since
    double cellSize_ = 1.0;
    std::vector<float> cuts_;  // the strips' edges across x
    std::vector<float> xs_;    // scratch for cutting the strips
    // Runs made on the strips of the last cut, and on the lists of the last full listing,
    // before they are cut and listed afresh.
    static constexpr int cutsKeptFor_ = 16;
    int cutsAge_ = 0;
    // Whether the lists are whole, and the world they were made for (Candidates::collections).
    bool listed_ = false;
    std::uint64_t listedFor_ = 0;
    std::size_t circles_ = 0;
    std::atomic<std::uint64_t> stop_{0};
    std::atomic<bool> gaveUp_{false};  // a turn waited too long: the rest on one thread
    std::vector<Undo> undoing_;
    float widestSlack_ = 0.0f;
    float meanVx_ = 0.0f, meanVy_ = 0.0f;  // the circles' when the lists were made
    // The circles that started again since the lists were made, and a flag per circle.
    std::vector<std::uint32_t> moved_;
    std::vector<unsigned char> movedSince_;
    // By the last turn made alone, or to start again before a run.
    std::vector<std::uint32_t> touched_;
    // Per circle, for relistAround: marked by any thread, and cleared as it is listed again.
    std::unique_ptr<std::atomic<unsigned char>[]> relist_;
    std::size_t relistFor_ = 0;
    std::vector<std::pair<std::uint32_t, std::pair<std::int32_t, std::int32_t>>> movedNow_;
    std::uint64_t stops_ = 0;
    Listings listings_;
    double work_ = 0.0;
    double walkJobs_ = 0.0;
    bool undisturbed_ = false;
    std::size_t turnsPutOff_ = 0;
    HoldBack holdBack_;
};

}  // namespace talvero::fast
