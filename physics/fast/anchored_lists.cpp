#include "physics/fast/anchored_lists.h"

#include <algorithm>
#include <cstdint>

#include "physics/fast/fixed_walk.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

namespace {

// The sequence is made again before a pass once more than one turn in this many has changed:
// a changed turn, taken from the lists, costs about as much as two or three made afresh.
constexpr std::size_t remakeAfterOneIn = 8;

}  // namespace

void AnchoredLists::rebuild(Candidates& c) {
    c.anchorAll();
    build(c);
}

void AnchoredLists::build(Candidates& c) {
    const std::size_t n = c.circles.size();
    ++builds_;
    stale = false;
    // Every circle is anchored afresh: none is near its limit.
    levelsPutBack_ = 0;
    levelsWait_ = 0;
    // A cell is wider than any distance at which two gridded circles can be on each other's
    // list, with room for the rounding of the cell coordinates: such pairs lie in neighbouring
    // cells.
    gridded_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (!c.anchoring[i].loose) gridded_.push_back(c.anchoring[i].anchor);
    }
    cells_.reset(n, 2.0 * c.widestRadius * distanceAllowance + 2.0 * c.widestDrift + 0x1p-8,
                 gridded_);
    for (std::size_t i = 0; i < n; ++i) {
        if (!c.anchoring[i].loose)
            cells_.insert(static_cast<std::int32_t>(i), c.anchoring[i].anchor);
    }
    later_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        later_[i].clear();
        if (!c.anchoring[i].loose) listLater(c, i, false);
    }
    anchoredSinceBuild_ = 0;
    // Levels hold the bodies of the calls: none of them outlives a build.
    sequence_.clear();
    sequenceMade_ = false;
    walk_.forget();
    levels_.forget();
    sequenceSteps_ = 0;
}

std::size_t AnchoredLists::catchUp(Candidates& c) {
    drifted_.clear();
    for (std::size_t i = 0; i < c.circles.size(); ++i) {
        if (anticipates() ? c.nearLimit(i) : c.drifted(i))
            drifted_.push_back(static_cast<std::uint32_t>(i));
    }
    return catchUp(c, drifted_);
}

std::size_t AnchoredLists::catchUp(Candidates& c, const std::vector<std::uint32_t>& drifted) {
    // Anchoring one circle again moves no other circle's anchor: the circles that drifted
    // before the first of them is anchored again are those that have to be.
    if (stale || anchoredSinceBuild_ + drifted.size() > c.circles.size()) {
        rebuild(c);
    } else {
        for (const std::uint32_t i : drifted)
            reanchor(c, i);
    }
    return drifted.size();
}

bool AnchoredLists::listLater(Candidates& c, std::size_t i, bool intoEarlier) {
    bool listedEarlier = false;
    PartnerList& list = later_[i];
    list.clear();
    const auto self = static_cast<std::int32_t>(i);
    const Candidates::Anchoring& me = c.anchoring[i];
    const std::int32_t cx = cells_.cellX(self);
    const std::int32_t cy = cells_.cellY(self);
    for (std::int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (std::int32_t x = cx - 1; x <= cx + 1; ++x) {
            cells_.forEachIn(x, y, [&](std::int32_t j) {
                if (j == self || (j < self && !intoEarlier)) return;
                const auto u = static_cast<std::size_t>(j);
                const Candidates::Anchoring& other = c.anchoring[u];
                if (apart(me.anchor, me.radius, other.anchor, other.radius,
                          double{me.drift} + double{other.drift})) {
                    return;
                }
                const float limit = limits_.of(me.radius + other.radius);
                if (j > self) {
                    list.push_back({j, c.circles[u], limit});
                } else {
                    insertSorted(later_[u], {self, c.circles[i], limit});
                    // Its turn holds i's anchor, or lacks i: it changed either way.
                    markChanged(u);
                    listedEarlier = true;
                }
            });
        }
    }
    std::sort(list.begin(), list.end(), byIndex);
    return listedEarlier;
}

bool AnchoredLists::reanchor(Candidates& c, std::size_t i) {
    const auto self = static_cast<std::int32_t>(i);
    // A circle that left the gridded bounds is loose until the next build, a candidate of every
    // circle, and nothing is built: a pile across the bounds sends many out in one pass.
    if (!gridded(*c.circles[i])) {
        cells_.remove(self);
        later_[i].clear();
        c.makeLoose(i);
        sequenceMade_ = false;
        walk_.forget();
        return true;
    }
    cells_.remove(self);
    c.anchorHere(i);
    cells_.insert(self, c.anchoring[i].anchor);
    const bool listedEarlier = listLater(c, i, true);
    c.listFixed(i, c.anchoring[i].anchor, c.anchoring[i].drift);
    ++anchoredSinceBuild_;
    // The sequence must make every call of the lists, with the anchors of both circles where a
    // call can find a contact: i's own turn has changed, and so has that of every earlier circle
    // near i's new anchor (listLater marked them). An earlier circle listing i and not near its
    // new anchor keeps the call, with i's old anchor: that pair is now apart and finds nothing,
    // as stale entries of the lists do. A circle flung far from everything, with no candidates
    // and in no other circle's list, and none in its turn, changes nothing.
    const bool listed = listedEarlier || !later_[i].empty() || !c.fixedCandidates[i].empty();
    if (listed || (sequenceMade_ && turnBegin_[i] != turnBegin_[i + 1])) markChanged(i);
    if (listed) walk_.forget();  // the threads gather their calls afresh
    return true;
}

bool AnchoredLists::pass(Candidates& c, std::size_t anchorings, std::size_t& next) {
    bool changed = false;
    const auto within = [&] { return c.anchoredThisStep <= anchorings; };
    std::size_t i = c.looseCircles.empty() && within() ? followSequence(c, anchorings, changed) : 0;
    for (; i < c.circles.size() && within(); ++i)
        changed = turn(c, i) || changed;
    next = i;
    return changed;
}

void AnchoredLists::makeSequence(const Candidates& c) {
    const std::size_t n = c.circles.size();
    // With the changed turns marked, the others are copied from the sequence as it was: their
    // lists are the same, and a partner anchored again since keeps its old anchor there (the
    // pair is apart: see reanchor()). Otherwise every turn is made afresh.
    const bool patch = sequenceMade_ && turnBegin_.size() == n + 1;
    if (patch && mendInPlace(c)) return;
    sequence_.swap(previous_);
    turnBegin_.swap(previousBegin_);
    sequence_.clear();
    turnBegin_.resize(n + 1);
    bool same = patch;  // the same calls as the sequence before
    const auto emit = [&](const SequenceCall& call) { sequence_.push_back(call); };
    for (std::size_t i = 0; i < n;) {
        if (patch && changedTurn_[i] == 0) {
            // A stretch of unchanged turns, copied as one.
            std::size_t end = i;
            while (end < n && changedTurn_[end] == 0)
                ++end;
            const std::uint32_t from = previousBegin_[i];
            const auto shift = static_cast<std::uint32_t>(sequence_.size()) - from;
            for (std::size_t k = i; k < end; ++k)
                turnBegin_[k] = previousBegin_[k] + shift;
            sequence_.insert(sequence_.end(), previous_.begin() + from,
                             previous_.begin() + previousBegin_[end]);
            i = end;
            continue;
        }
        turnBegin_[i] = static_cast<std::uint32_t>(sequence_.size());
        callsOfTurn(c, later_, i, emit);
        if (same) {
            const auto made = sequence_.begin() + turnBegin_[i];
            same = std::equal(made, sequence_.end(), previous_.begin() + previousBegin_[i],
                              previous_.begin() + previousBegin_[i + 1], sameCall);
        }
        ++i;
    }
    turnBegin_[n] = static_cast<std::uint32_t>(sequence_.size());
    changedTurn_.assign(n, 0);
    changedTurns_ = 0;
    sequenceMade_ = true;
    // A circle anchored again in a settled pile mostly finds the partners it had: the
    // sequence then makes the same calls, only with new anchors, and the levels still hold.
    if (!(patch ? same : sameCalls(sequence_, previous_))) callsChanged();
}

void AnchoredLists::callsChanged() {
    levels_.forget();
    sequenceSteps_ = 0;
}

bool AnchoredLists::mendInPlace(const Candidates& c) {
    const std::size_t n = c.circles.size();
    // Mostly a circle anchored again lists as many partners as before: every changed turn is
    // then written over its old place, and nothing else is touched.
    const auto calls = [&](std::size_t i) {
        return c.fixedCandidates[i].size() + later_[i].size();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (changedTurn_[i] != 0 && calls(i) != turnBegin_[i + 1] - turnBegin_[i]) return false;
    }
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (changedTurn_[i] == 0) continue;
        SequenceCall* at = sequence_.data() + turnBegin_[i];
        callsOfTurn(c, later_, i, [&](const SequenceCall& call) {
            same = same && sameCall(*at, call);
            *at++ = call;
        });
        changedTurn_[i] = 0;
    }
    changedTurns_ = 0;
    if (!same) callsChanged();
    return true;
}

bool AnchoredLists::levelledPasses(Candidates& c, int count, WorkerPool* pool) {
    levelledOnThreads_ = false;
    if (!c.looseCircles.empty()) return false;
    if (levelsWait()) {
        waitedAStep();
        return false;
    }
    // Made here rather than by the first pass: the same sequence on the same lists. Levels
    // need every call in it.
    if (!sequenceMade_ || changedTurns_ > 0) makeSequence(c);
    // Making the levels costs a tenth of a step or so. At rest they are made at once; in
    // motion they pay for a sequence that lasts, and one that has lasted two whole steps
    // mostly goes on.
    if (++sequenceSteps_ < (atRest ? 1 : 3)) return false;
    if (levels_.passes() != count) levels_.make(sequence_, c.circles.size(), count);
    bool made = false;
    if (pool == nullptr) {
        made = levels_.run(sequence_, c.circles);
    } else {
        made = schedule_.run(levels_, sequence_, c.circles, *pool);
        levelledOnThreads_ = true;
        // Threads that waited too long for each other would wait as long in the passes in
        // order.
        if (schedule_.gaveUp()) pool_ = nullptr;
    }
    // Levels put back cost their calls and the passes in order besides. In a pile whose foot
    // still creeps, circles reach their drift limits in most steps: after two runs put back
    // in a row the levels wait a step, and twice as many after each more, up to 16.
    if (made) {
        levelsPutBack_ = 0;
        runsSincePutBack_ = std::min(runsSincePutBack_ + 1, anticipateFor);
    } else {
        runsSincePutBack_ = 0;
        if (++levelsPutBack_ > 1) levelsWait_ = 1 << std::min(levelsPutBack_ - 2, 4);
    }
    return made;
}

// The calls of turn(), circle after circle, for a build without loose circles: each fixed
// candidate behind the wall query's own first test, each later one behind the overlap test,
// and after each call the drift checks of the circles it may have moved. A wall call counts
// as a change, as pair calls do: that only ever ends fewer passes. Changed turns are taken
// from the lists.
std::size_t AnchoredLists::followSequence(Candidates& c, std::size_t anchorings, bool& changed) {
    const std::size_t n = c.circles.size();
    std::size_t i = 0;  // the next turn
    if (pool_ != nullptr) {
        // The threads take their calls from the lists themselves.
        bool found = false;
        SequenceCall stop{};
        const bool stopped = walk_.run(c, later_, *pool_, found, stop);
        changed = changed || found;
        if (!stopped) return n;
        // The call at the stop has left a circle at its limit: anchored again here. The rest
        // of the pass follows the sequence on one thread, where a stop costs nothing more;
        // after a second stop, so does the rest of the step: a pile still settling anchors
        // hundreds of circles a step, and each stop would cost the threads a new gathering of
        // their calls.
        i = afterCall(c, stop, changed);
        if (i == 0) return 0;
        if (++threadStops_ == 2) pool_ = nullptr;
        if (c.anchoredThisStep > anchorings) return i;
    }
    if (!sequenceMade_ || changedTurns_ * remakeAfterOneIn > n) makeSequence(c);
    const SequenceCall* const calls = sequence_.data();
    while (i < n) {
        // The turns up to the next changed one, as one stretch of calls.
        const auto changedAt = static_cast<std::size_t>(
            std::find(changedTurn_.begin() + static_cast<std::ptrdiff_t>(i), changedTurn_.end(),
                      1) -
            changedTurn_.begin());
        const SequenceCall* const end = calls + turnBegin_[changedAt];
        const SequenceCall* next = calls + turnBegin_[i];
        for (; next != end; ++next) {
            Body& a = *next->a;
            Body& b = *next->b;
            if (next->other >= 0) {
                if (!collidePairWithin(a, b, next->limit)) continue;
            } else {
                if (wallLineMisses(b, a)) continue;
                collideFixed(a, b);
            }
            changed = true;
            // The rest of the call reads its own copy, as the rest of the turn reads the lists.
            const SequenceCall call = *next;
            if (const std::size_t resumeAt = afterCall(c, call, changed); resumeAt != 0) {
                i = resumeAt;
                break;
            }
        }
        if (next == end) {
            if (changedAt == n) return n;
            // Anchorings are counted between turns: none since the last count.
            changed = turn(c, changedAt) || changed;
            i = changedAt + 1;
        }
        // The lists changed in that turn; one that made a circle loose ends the sequence.
        if (!sequenceMade_) return i;
        if (c.anchoredThisStep > anchorings) return i;
    }
    return n;
}

std::size_t AnchoredLists::afterCall(Candidates& c, const SequenceCall& call, bool& changed) {
    Body& a = *call.a;
    Body& b = *call.b;
    const auto i = static_cast<std::size_t>(call.circle);
    if (call.other >= 0) {
        const bool movedA =
            Candidates::beyond(a, call.anchorA, call.driftSquaredA) && reanchor(c, i);
        const bool movedB = Candidates::beyond(b, call.anchorB, call.driftSquaredB) &&
                            reanchor(c, static_cast<std::size_t>(call.other));
        if (movedA || movedB) {
            // The lists have changed under the sequence: the rest of the turn on the new ones.
            changed = walkLater(c, i, call.other) || changed;
            return i + 1;
        }
    } else if (Candidates::beyond(a, call.anchorA, call.driftSquaredA) && reanchor(c, i)) {
        const auto refreshAfter = [&](bool) { return refresh(c, i); };
        changed = walkFixed(c, i, refreshAfter, -1 - call.other) || changed;
        changed = walkLater(c, i, call.circle) || changed;
        return i + 1;
    }
    return 0;
}

bool AnchoredLists::turn(Candidates& c, std::size_t i) {
    const bool fixedChanged = walkFixed(c, i, [&](bool) { return refresh(c, i); });
    const bool laterChanged = walkLater(c, i, static_cast<std::int32_t>(i));
    return fixedChanged || laterChanged;
}

// Gridded circle i's later candidates after `last`, in list order: its list merged with the
// loose circles, which are candidates of every circle. A list may still hold a circle that was
// gridded when it was listed and has become loose since: that pair is handled once.
// handle(j, body, limit) returns true when the lists changed; so does this, at once.
template <class Handle>
bool AnchoredLists::walkListed(const Candidates& c, std::size_t i, std::int32_t last,
                               Handle&& handle) {
    const PartnerList& list = later_[i];
    const std::vector<std::int32_t>& loose = c.looseCircles;
    // Every entry lies after i itself; only a resumed walk needs to search.
    auto p = last == static_cast<std::int32_t>(i) ? list.begin() : firstAfter(list, last);
    auto q = std::upper_bound(loose.begin(), loose.end(), last);
    const float radius = c.circles[i]->radius;
    while (p != list.end() || q != loose.end()) {
        if (q == loose.end() || (p != list.end() && p->index <= *q)) {
            if (q != loose.end() && p->index == *q) ++q;
            if (handle(static_cast<std::size_t>(p->index), *p->body, p->limit)) return true;
            ++p;
        } else {
            Body& b = *c.circles[static_cast<std::size_t>(*q)];
            if (handle(static_cast<std::size_t>(*q), b, limits_.of(radius + b.radius))) return true;
            ++q;
        }
    }
    return false;
}

// Circle i against its later candidates after `last`, in list order. The walk follows the
// list until a contact makes a circle drift too far; the lists then change, and the walk goes
// on after the partner it has just handled.
bool AnchoredLists::walkLater(Candidates& c, std::size_t i, std::int32_t last) {
    Body& a = *c.circles[i];
    const std::size_t n = c.circles.size();
    bool called = false;
    // Handles pair (a, j); true when the lists changed.
    const auto handle = [&](std::size_t j, Body& b, float limit) {
        if (!collidePairWithin(a, b, limit)) return false;
        // Overlapping circles are as good as changed: only whole quiet passes are left out here.
        called = true;
        const bool movedA = refresh(c, i);
        const bool movedB = refresh(c, j);
        if (!movedA && !movedB) return false;
        last = static_cast<std::int32_t>(j);
        return true;
    };
    for (bool resume = true; resume;) {
        resume = false;
        if (c.anchoring[i].loose) {
            for (auto j = static_cast<std::size_t>(last) + 1; j < n && !resume; ++j) {
                Body& b = *c.circles[j];
                resume = handle(j, b, limits_.of(a.radius + b.radius));
            }
        } else {
            resume = walkListed(c, i, last, handle);
        }
    }
    return called;
}

}  // namespace talvero::fast
