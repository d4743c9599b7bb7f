// The anchored walk: candidate lists built from anchored positions, for steps in which most
// circles stay near their anchors (a settled pile, a slow slide).
//
// Each gridded circle lists the later circles and the fixed bodies that may touch it for
// every pair of positions within the two drift limits of the anchors. After every call the
// circles it may have moved are checked against their anchors; one that has drifted as far as
// its limit is anchored again on its own: its own lists are made afresh and it is added to
// the lists of the earlier circles it may now touch. One that has left the gridded bounds
// becomes loose instead, a candidate of every circle, until the next build. The walk then resumes
// after the call it has just made. So at the moment of every left-out call both bodies are within
// their limits and the call would have found nothing. Entries that no longer can touch stay on the
// lists until the next full build; they only cost a test.
//
// While no circle is loose, a pass follows the lists as one sequence of calls, made from them
// once and kept: the turns of all circles in a row, with no per-turn set-up. Anchoring a circle
// again changes the lists of that circle and of the earlier circles near it, and only their
// turns in the sequence: those are marked, and taken from the lists until the sequence is made
// again, which waits until many are marked. A call after which a list changes ends its turn in
// the sequence; the turn goes on from there on the new lists, and the pass goes on with the
// sequence at the next turn. A sequence that lasts (a settled pile) has all the passes of a step
// made at once, in levels.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/fast/anchor_grid.h"
#include "physics/fast/call_levels.h"
#include "physics/fast/candidates.h"
#include "physics/fast/level_schedule.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/partner_list.h"
#include "physics/fast/sequence_walk.h"
#include "physics/fast/turn_calls.h"
#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class AnchoredLists {
  public:
    // Every list afresh: the core's anchors and fixed lists, then the later lists.
    void rebuild(Candidates& c);
    // Before a step's passes, on a world that still matches the lists: circles that drifted
    // since the last step are anchored again (those near their limits, where anticipates()),
    // or everything is built afresh when the lists are stale or have gathered many stale pairs.
    // Returns how many circles were to be anchored again.
    std::size_t catchUp(Candidates& c);
    // The same, told which circles are (ascending).
    std::size_t catchUp(Candidates& c, const std::vector<std::uint32_t>& drifted);
    // A pass: every circle's turn, in list order, until the step's anchorings exceed
    // `anchorings` between two turns. `next` is the first circle whose turn is left (the
    // number of circles when none is). True when a call changed anything.
    bool pass(Candidates& c, std::size_t anchorings, std::size_t& next);
    // All `count` passes of a step at once, in levels (call_levels.h), when no circle is loose
    // and the sequence's calls have lasted two whole steps (anchors may have moved on); on the
    // threads of `pool` when it is given (level_schedule.h). False when they are to be made
    // pass by pass: every circle is then as it was.
    bool levelledPasses(Candidates& c, int count, WorkerPool* pool);
    // Whether the levels wait, having been put back in the last runs; and a step of the wait
    // taken by another walk.
    bool levelsWait() const { return levelsWait_ > 0; }
    void waitedAStep() {
        if (levelsWait_ > 0) --levelsWait_;
    }
    // Whether the last levelled passes were taken to the threads (made there, or put back when
    // a call had to anchor a circle again or the threads waited too long for each other).
    bool levelledOnThreads() const { return levelledOnThreads_; }
    // The threads' seconds of work in the last levelled passes on them (LevelSchedule::work).
    double levelledWork() const { return levelledOnThreads_ ? schedule_.work() : 0.0; }
    // visit(t, i) for every circle i of the core on thread t of the pool, that of the levels'
    // last run that made the circle's calls (LevelSchedule::forOwnCircles); false, visiting
    // none, when there was none that fits.
    template <class Visit>
    bool forOwnCircles(const Candidates& c, WorkerPool& pool, Visit&& visit) {
        return schedule_.forOwnCircles(c.circles.size(), pool, visit);
    }
    // Circle i's turn of a pass: its fixed candidates, then its later ones. True when a call
    // changed anything; every pair call that finds an overlap counts as a change.
    bool turn(Candidates& c, std::size_t i);

    // How many times the lists were built afresh.
    std::uint64_t builds() const { return builds_; }

    // The later lists and the grid no longer match the anchors (the present-cell walk has
    // moved anchors on): the next anchored step builds them afresh.
    bool stale = false;
    // The step is expected at rest, and then is best made in levels, which are made for a
    // sequence at once. A call that takes a circle to its drift limit puts them back, and at
    // the foot of a large pile some circle creeps that far in most steps: once levels have been
    // put back lately, circles past half their limits (nearLimit) are anchored again before the
    // passes instead. Where stops are rare (a small pile) that would only cost anchorings.
    bool atRest = false;
    bool anticipates() const { return atRest && runsSincePutBack_ < anticipateFor; }

    // The threads on which the passes that follow the sequence are made (sequence_walk.h);
    // none for one thread.
    void useThreads(WorkerPool* pool) {
        pool_ = pool;
        threadStops_ = 0;
    }

  private:
    void build(Candidates& c);
    // Circle i's later candidates, from the cells around its anchor; with intoEarlier, also i
    // into the lists of the earlier circles it may now touch. True when it put i into a list.
    bool listLater(Candidates& c, std::size_t i, bool intoEarlier);
    // Anchors circle i again if it has drifted too far; true when any list changed.
    bool refresh(Candidates& c, std::size_t i) { return c.drifted(i) && reanchor(c, i); }
    bool reanchor(Candidates& c, std::size_t i);
    // Circle i against its later candidates after circle `last` (i itself for all of them).
    bool walkLater(Candidates& c, std::size_t i, std::int32_t last);
    template <class Handle>
    bool walkListed(const Candidates& c, std::size_t i, std::int32_t last, Handle&& handle);
    // The pass as one sequence of calls, until the step's anchorings exceed `anchorings`
    // between two turns; the first circle whose turn is left to the turns.
    std::size_t followSequence(Candidates& c, std::size_t anchorings, bool& changed);
    // Circle i's lists changed: its turn in the sequence no longer holds.
    void markChanged(std::size_t i) {
        if (sequenceMade_ && !changedTurn_[i]) {
            changedTurn_[i] = 1;
            ++changedTurns_;
        }
    }
    // After a call of the sequence that found its contact (a copy of it): its circles anchored
    // again if they drifted too far, and then the rest of the turn on the new lists. The
    // first circle whose turn is left to the turns, or 0 when the lists have not changed.
    std::size_t afterCall(Candidates& c, const SequenceCall& call, bool& changed);
    void makeSequence(const Candidates& c);
    // The same by writing each changed turn over its old place; false, changing nothing, when
    // a changed turn has more or fewer calls than it had.
    bool mendInPlace(const Candidates& c);
    // The sequence's calls are no longer those of its levels.
    void callsChanged();

    std::vector<SequenceCall> sequence_;
    std::vector<SequenceCall> previous_;  // the sequence before, to tell whether its calls changed
    std::vector<std::uint32_t> turnBegin_;      // per circle, where its turn begins; then the end
    std::vector<std::uint32_t> previousBegin_;  // the same for the sequence before
    // Per circle: its lists changed since the sequence was made, so that its turn is taken from
    // them; and how many are.
    std::vector<unsigned char> changedTurn_;
    std::size_t changedTurns_ = 0;
    bool sequenceMade_ = false;  // false while the sequence may lack a call of unmarked lists
    // The sequence's passes in levels, made once its calls have lasted two whole steps; kept
    // while a sequence made again has the same calls.
    CallLevels levels_;
    LevelSchedule schedule_;  // the levels' calls shared out among threads
    SequenceWalk walk_;       // the sequence's passes on threads
    WorkerPool* pool_ = nullptr;
    int threadStops_ = 0;  // of the threads' passes in this step
    bool levelledOnThreads_ = false;
    std::vector<std::uint32_t> drifted_;  // scratch for catchUp
    int levelsPutBack_ = 0;               // runs of the levels in a row put back
    // Runs of the levels since one was put back, up to anticipateFor, for which circles near
    // their limits are anchored again ahead.
    static constexpr int anticipateFor = 256;
    int runsSincePutBack_ = anticipateFor;
    int levelsWait_ = 0;     // steps before the levels are tried again
    int sequenceSteps_ = 0;  // steps begun with the sequence's calls as they are
    OverlapLimits limits_;   // the overlap limits of the pairs listed and walked

    // Per gridded circle: the later gridded circles that may touch it; the loose circles are
    // candidates of every circle and on no list. A loose circle's are all later circles.
    // Lists may hold pairs that can no longer touch: they are only ever too long.
    std::vector<PartnerList> later_;
    AnchorGrid cells_;
    std::vector<Vec2> gridded_;  // the anchors of the gridded circles, to lay out cells_
    std::size_t anchoredSinceBuild_ = 0;
    std::uint64_t builds_ = 0;
};

}  // namespace talvero::fast
