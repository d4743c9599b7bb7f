/*
 * Expands a stream of choices into a whole world, puts it into the global body lists, changes it
 * between steps and prints it for a report. makeRandomWorld touches no global state: it returns
 * bodies, parameters, step count and events as plain data. buildRandomWorld then creates the
 * bodies, and applyWorldEvent carries out one event at a time. Events name bodies by their place
 * in a list, so the lists must be empty before the build and the events must follow in their
 * sorted order.
 */
#include "testing/random_world.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "physics/bits.h"
#include "testing/random_parts.h"

namespace talvero {

// This is SplitMix64. The state advances by an odd constant modulo 2^64, so it passes through all
// 2^64 values before repeating, and the same seed always gives the same choices.
std::uint64_t SeededChoices::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Takes up to eight bytes, the first as the lowest: with only 01 02 left the result is 0x0201.
// Once the bytes run out every call returns 0, so a short input still makes a complete world.
std::uint64_t ByteChoices::next() {
    std::uint64_t value = 0;
    for (int k = 0; k < 8 && size_ > 0; ++k, ++data_, --size_)
        value |= std::uint64_t{*data_} << (8 * k);
    return value;
}

// Every choice is made in a statement of its own, in order: the order in which the arguments of
// a call are evaluated is the compiler's, and two choices in one call would make another world
// under another compiler. The parts of a world are made in random_parts.cpp.

using namespace random_parts;

// maxCircles must be at least 1, because later steps pick from the moving bodies without asking
// whether there are any. work limits the run: it is divided by an estimated cost per step to get
// the number of steps.
RandomWorld makeRandomWorld(Choices& c, int maxCircles, double work) {
    RandomWorld w;
    w.params = paramsOf(c);

    // How many circles: mostly few, sometimes up to the most.
    int count = 1;
    switch (c.below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
            count = c.in(1, 8);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            count = c.in(9, 60);
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            count = c.in(61, 400);
            break;
        default:
            count = c.in(401, 3000);
            break;
    }
    // A draw above the limit becomes the limit: with maxCircles at 400, the whole last range gives
    // 400 circles.
    count = std::min(count, maxCircles);

    // One world in five is a pile settling in a container: radii the grids hold, gravity, the
    // usual elasticity and a long run, where the fast step keeps its lists for many steps and
    // makes whole steps in levels.
    const bool settle = c.chance(20);
    const Radii radiusKinds[] = {Radii::Tiny,  Radii::PointNine, Radii::Seven,  Radii::Seven,
                                 Radii::Seven, Radii::Seven,     Radii::Huge,   Radii::Mixed,
                                 Radii::Mixed, Radii::Mixed,     Radii::Exotic, Radii::Exotic};
    const auto radii = settle ? (c.chance(70) ? Radii::Seven : Radii::Huge) : c.pick(radiusKinds);
    // The 6 is the number of Layout enumerators and must change with them.
    const auto layout = settle ? Layout::Pile : static_cast<Layout>(c.below(6));
    if (settle) {
        // Replaces the parameters drawn at the top, whose choices have been taken all the same.
        w.params = {0.005f, 0.0f, 9.81f, 0.9f};
        count = std::min(count, 600);
    }
    const float r0 = typicalRadius(radii);
    Placement at{};
    const float densities[] = {1.5f, 3.0f, 6.0f, 20.0f};
    // The density is the room per circle along each axis, in diameters: 100 circles of radius 7 at
    // 3 give 10 * 14 * 3 = 420. Rounding up to a whole number keeps half a side on the 1/64 grid
    // that wallNear draws from.
    at.side = std::ceil(std::sqrt(static_cast<float>(count)) * 2.0f * r0 * c.pick(densities));
    const char* where = "origin";
    // A settling world goes straight to the default case, without drawing a place.
    switch (settle ? 9 : c.below(10)) {
        case 0:  // across the grids' bound in x, in y, or both, either side
        case 1: {
            const float sign = c.chance(50) ? 1.0f : -1.0f;
            // Puts the middle of the square within 300 of the bound. With a side of 420 and a draw
            // of 0 the corner is 210 before it, so the square reaches 210 to either side.
            const float offset = static_cast<float>(c.in(-300, 300)) - at.side / 2.0f;
            const int axes = c.in(0, 2);
            // axes 0 moves x only, 1 moves y only, 2 moves both.
            at.x0 = axes != 1 ? sign * gridBound + offset : 0.0f;
            at.y0 = axes != 0 ? sign * gridBound + offset : 0.0f;
            where = "2^23";
            break;
        }
        case 2:
            at.x0 = static_cast<float>(c.in(-1000000, 1000000));
            at.y0 = static_cast<float>(c.in(-1000000, 1000000));
            where = "far";
            break;
        default:
            at.x0 = static_cast<float>(c.in(0, 1000));
            at.y0 = static_cast<float>(c.in(0, 700));
            break;
    }

    std::vector<Body> moving;
    placeCircles(c, layout, radii, count, at, moving);
    const int velocities = settle ? 0 : c.in(0, 3);
    for (Body& b : moving) {
        b.vx = velocityOf(c, velocities);
        b.vy = velocityOf(c, velocities);
    }
    // A few values no grid holds.
    const bool strangeValues = !settle && c.chance(10);
    if (strangeValues) {
        for (int k = c.in(1, 4); k > 0; --k) {
            // The same body may be picked more than once. A changed radius leaves the mass as it
            // was, so the two need not agree from here on.
            Body& b = moving[c.below(static_cast<std::uint32_t>(moving.size()))];
            float* fields[] = {&b.x, &b.y, &b.vx, &b.vy, &b.radius};
            float* const field = fields[c.below(5)];
            *field = strange(c);
        }
    }
    // List order: the layout's, or shuffled.
    if (c.chance(30)) {
        // A Fisher-Yates shuffle: each place from the back receives one of the bodies up to and
        // including it.
        for (std::size_t k = moving.size(); k > 1; --k)
            std::swap(moving[k - 1], moving[c.below(static_cast<std::uint32_t>(k))]);
    }
    // Bodies that are not moving circles: moving segments and bodies of other kinds.
    if (c.chance(10)) {
        for (int k = c.in(1, 4); k > 0; --k) {
            // wallNear makes a fixed wall, so the movable flag has to be set before the body joins
            // the moving ones.
            Body s = wallNear(c, at);
            s.movable = 1;
            s.vx = velocityOf(c, 1);
            // The + 1 lets the body go in at the very end too. From here on moving may hold more
            // than circles, which is why eventOf filters by kind.
            moving.insert(moving.begin() + c.below(static_cast<std::uint32_t>(moving.size() + 1)),
                          s);
        }
    }
    if (c.chance(8)) {
        Body other = circle(at.x0, at.y0, 7.0f, true);
        const std::int32_t kinds[] = {0, 3, -1, 7};
        other.kind = c.pick(kinds);
        moving.insert(moving.begin() + c.below(static_cast<std::uint32_t>(moving.size() + 1)),
                      other);
    }

    // The fixed bodies: a container, walls anywhere, grazing and crossing walls, fixed circles.
    std::vector<Body> fixed;
    if (settle || c.chance(60)) {
        const float margin = 2.0f * r0 + static_cast<float>(c.in(0, 20));
        const float left = at.x0 - margin, right = at.x0 + at.side + margin;
        // The top lies a further side above the corner because a pile's rows grow towards smaller
        // y.
        const float top = at.y0 - at.side - margin, bottom = at.y0 + at.side + margin;
        const float lean = static_cast<float>(c.in(-2, 2));
        // The walls run down the left, along the bottom and up the right. The opposite signs of
        // lean keep the two sides parallel: with a lean of 2, both have their lower end 2 further
        // right than their upper end.
        fixed.push_back(segment(left, top, lean, bottom - top, false));
        fixed.push_back(segment(left, bottom, right - left, lean * 8.0f, false));
        fixed.push_back(segment(right, bottom, -lean, top - bottom, false));
        if (c.chance(20)) fixed.push_back(segment(right, top, left - right, 0.0f, false));
    }
    for (int k = c.in(0, 6); k > 0; --k)
        fixed.push_back(wallNear(c, at));
    // The body picked may be a moving segment; the wall is then laid against its end point, using
    // whatever radius it holds.
    for (int k = c.in(0, 3); k > 0; --k)
        fixed.push_back(wallGrazing(c, moving[c.below(static_cast<std::uint32_t>(moving.size()))]));
    if (!fixed.empty() && c.chance(30)) {
        fixed.push_back(wallCrossing(c, fixed[c.below(static_cast<std::uint32_t>(fixed.size()))]));
    }
    if (!fixed.empty() && c.chance(5)) {
        // The end point in x and y is not worked out again, so it may disagree with the changed
        // start or delta.
        float* fields[] = {&fixed.back().startX, &fixed.back().dy};
        float* const field = fields[c.below(2)];
        *field = strange(c);
    }
    for (int k = c.chance(25) ? c.in(1, 4) : 0; k > 0; --k) {
        const Body& near = moving[c.below(static_cast<std::uint32_t>(moving.size()))];
        const bool onTop = c.chance(40);
        // The position is drawn even when it is about to be replaced, so onTop does not shift the
        // choices that follow.
        Body b = circleIn(c, at, radii, false);
        if (onTop) {
            b.x = near.x;
            b.y = near.y;
        }
        fixed.push_back(b);
    }
    if (c.chance(8)) {
        Body other = segment(at.x0, at.y0, 10.0f, 0.0f, false);
        other.kind = 3;
        fixed.insert(fixed.begin() + c.below(static_cast<std::uint32_t>(fixed.size() + 1)), other);
    }
    // The lists are built in creation order, each from its own bodies.
    w.bodies = fixed;
    // The fixed bodies come first, but an event's index counts within one list only, so this order
    // does not affect it.
    w.bodies.insert(w.bodies.end(), moving.begin(), moving.end());

    w.walk = walkOf(c);
    driftLimitsOf(c, w.smallestDrift, w.largestDrift);

    // Steps: as many as the work allows, up to a length of run that suits the world.
    const double circles = static_cast<double>(countOf(w.bodies, true, Circle));
    // Half the square of the circles stands for the pairs, plus each circle against each fixed
    // body. 100 circles and 5 fixed bodies give 10 * (5000 + 500 + 1) = 55010, so a work of 1e7
    // allows 181 steps. The 1 keeps the divisor above zero when there are no circles.
    const double perStep =
        10.0 * (circles * circles / 2.0 + circles * static_cast<double>(fixed.size()) + 1.0);
    const int longest[] = {5, 30, 100, 300, 600};
    const int most = settle ? 600 : c.pick(longest);
    w.steps = static_cast<int>(std::clamp(work / perStep, 1.0, static_cast<double>(most)));

    if (c.chance(settle ? 15 : 35) && w.steps > 1) {
        for (int k = c.in(1, 6); k > 0; --k) {
            WorldEvent e = eventOf(c, w, radii, at);
            // Between 1 and steps - 1, so at least one step runs before each event and one after
            // it. This is why worlds of a single step get no events.
            e.afterStep = c.in(1, w.steps - 1);
            w.events.push_back(e);
        }
        // Events after the same step keep the order they were drawn in. An unstable sort could
        // order them differently from one standard library to another, and one seed would no
        // longer mean one world.
        std::stable_sort(
            w.events.begin(), w.events.end(),
            [](const WorldEvent& a, const WorldEvent& b) { return a.afterStep < b.afterStep; });
    }

    char recipe[256];
    // A text longer than the buffer is cut at 255 characters.
    std::snprintf(recipe, sizeof recipe,
                  "%s%d circles, radii %s, layout %s at %s, side %g, velocities %s%s, %zu fixed "
                  "bodies, %zu events, walk %s, drift limits %g to %g, %d steps",
                  settle ? "settling: " : "", count, radiiNames[static_cast<int>(radii)],
                  layoutNames[static_cast<int>(layout)], where, static_cast<double>(at.side),
                  velocityNames[velocities], strangeValues ? " with values no grid holds" : "",
                  fixed.size(), w.events.size(), walkName(w.walk),
                  static_cast<double>(w.smallestDrift), static_cast<double>(w.largestDrift),
                  w.steps);
    w.recipe = recipe;
    return w;
}

// Each createBody call only supplies a place in a list; the assignment then overwrites the whole
// body, mass and velocity included. The zeros passed are therefore of no account.
void buildRandomWorld(const RandomWorld& world) {
    worldParams = world.params;
    for (const Body& b : world.bodies)
        createBody(b.kind, b.movable, 0, 0, 0, 0) = b;
}

namespace {

// Counts from 0 and walks from the head, so the index must be less than the list's length.
Body& bodyAt(BodyList& list, std::int32_t index) {
    BodyNode* node = list.first;
    for (std::int32_t k = 0; k < index; ++k)
        node = node->next;
    return node->body;
}

}  // namespace

void applyWorldEvent(const WorldEvent& e) {
    switch (e.kind) {
        case WorldEvent::Params:
            worldParams = e.params;
            break;
        case WorldEvent::Motion: {
            // Only position and velocity are copied, so the circle keeps its radius, mass and
            // kind.
            Body& b = bodyAt(movingBodies, e.index);
            b.x = e.body.x;
            b.y = e.body.y;
            b.vx = e.body.vx;
            b.vy = e.body.vy;
            break;
        }
        case WorldEvent::Radius: {
            Body& b = bodyAt(movingBodies, e.index);
            b.radius = e.body.radius;
            b.mass = e.body.mass;
            break;
        }
        case WorldEvent::MoveFixed:
            bodyAt(fixedBodies, e.index) = e.body;
            break;
        case WorldEvent::AddBody:
            createBody(e.body.kind, e.body.movable, 0, 0, 0, 0) = e.body;
            break;
        // These two carry settings and no change to a body or parameter, so the world stays as it
        // is.
        case WorldEvent::Walk:
        case WorldEvent::DriftLimits:
            break;
    }
}

namespace {

// Each call adds at most 511 characters, the rest being cut off. The values must match the format
// in number and type, as with printf.
void appendf(std::string& out, const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    out += text;
}

double d(float value) {
    return static_cast<double>(value);
}

// %a prints a float's exact value in hexadecimal, so finite numbers can be read back without any
// rounding; 1.5 is commonly shown as 0x1.8p+0.
void appendBody(std::string& out, const Body& b) {
    appendf(out, "%s kind %d mass %a v (%a, %a) pos (%a, %a) r %a start (%a, %a) delta (%a, %a)\n",
            b.movable ? "moving" : "fixed", static_cast<int>(b.kind), d(b.mass), d(b.vx), d(b.vy),
            d(b.x), d(b.y), d(b.radius), d(b.startX), d(b.startY), d(b.dx), d(b.dy));
}

}  // namespace

// maxBodies limits only the lines for bodies. The events are printed in full, since each of them
// can alter the run.
std::string describe(const RandomWorld& w, std::size_t maxBodies) {
    std::string out = w.recipe + "\n";
    appendf(out, "params: time step %a, gravity (%a, %a), elasticity %a\n", d(w.params.timeStep),
            d(w.params.gravityX), d(w.params.gravityY), d(w.params.elasticity));
    // Indexed by the event's kind, so the names must stand in the order of WorldEvent's
    // enumerators.
    const char* const kinds[] = {"params",   "motion", "radius",      "move fixed",
                                 "add body", "walk",   "drift limits"};
    for (const WorldEvent& e : w.events) {
        // Prints the same fields for every kind of event; those a kind does not use show what
        // eventOf's WorldEvent started with.
        appendf(out,
                "after step %d: %s, index %d, walk %s, drift %g to %g, params (%a, %a, %a, %a): ",
                e.afterStep, kinds[e.kind], static_cast<int>(e.index), walkName(e.walk),
                d(e.smallest), d(e.largest), d(e.params.timeStep), d(e.params.gravityX),
                d(e.params.gravityY), d(e.params.elasticity));
        appendBody(out, e.body);
    }
    for (std::size_t k = 0; k < w.bodies.size() && k < maxBodies; ++k)
        appendBody(out, w.bodies[k]);
    if (w.bodies.size() > maxBodies)
        appendf(out, "... and %zu more bodies\n", w.bodies.size() - maxBodies);
    return out;
}

}  // namespace talvero
