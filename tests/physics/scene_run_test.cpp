// The whole step over the real scene, checked against a second, plainly written evaluation of
// one step over plain arrays: no lists, no cursors, none of the library's functions. It is
// compared bit for bit with the program's step from many states along the real run, and on
// its own reproduces the run's hashes, which are therefore more than recorded values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/scene.h"
#include "physics/bits.h"
#include "physics/step.h"
#include "testing/world_fixture.h"

namespace talvero {
namespace {

// ---- The plain evaluation ------------------------------------------------------------------

struct PlainBall {
    // Velocities are in units per step: a step adds them whole to the position. Contact times are
    // therefore fractions of a step, and -0.5 means half a step ago.
    float x, y, vx, vy, r, m;
};
struct PlainWall {
    float sx, sy, dx, dy;  // start and delta
    float ex, ey;          // end point
};
struct PlainWorld {
    std::vector<PlainBall> balls;
    std::vector<PlainWall> walls;
    float dt, gx, gy, e;
    bool parallelProbe = false;  // never expected: the plain route does not evaluate it
};

// Written out rather than taken from std::hypot, which may round differently; the results are
// compared bit for bit.
float hypot2(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// A zero vector gives (0, 0) instead of NaN, so coincident centres get no direction and are not
// pushed.
void unit(float x, float y, float& ux, float& uy) {
    const float l = hypot2(x, y);
    if (l == 0.0f) {
        ux = 0.0f;
        uy = 0.0f;
    } else {
        ux = x / l;
        uy = y / l;
    }
}

// Both ends count, and NaN fails the comparison.
bool within(float t) {
    return 0.0f <= t && t <= 1.0f;
}

void advanceBy(PlainBall& b, float s) {
    if (std::isinf(s) || std::isnan(s)) return;
    b.x = b.x + s * b.vx;
    b.y = b.y + s * b.vy;
}

// The ball against a fixed point of any mass at rest (a wall's end): the mirror exchange.
void mirrorAt(PlainBall& b, float px, float py, float e) {
    const float pax = b.m * b.vx, pay = b.m * b.vy;
    float nx, ny;
    unit(px - b.x, py - b.y, nx, ny);
    // Only e times the normal momentum is reversed; the rest stays in the tangential part. With m
    // = 1, e = 0.9 and speed 4 straight at the point, 3.6 turns round, 0.4 remains and the new
    // speed is -3.2.
    const float ea = e * (pax * nx + pay * ny);
    const float nax = ea * nx, nay = ea * ny;
    const float nbx = -nax, nby = -nay;
    const float tax = pax - nax, tay = pay - nay;
    const float inv = 1.0f / b.m;
    b.vx = inv * (nbx + tax);
    b.vy = inv * (nby + tay);
}

void exchangePair(PlainBall& a, PlainBall& c, float e) {
    const float pax = a.m * a.vx, pay = a.m * a.vy;
    const float pcx = c.m * c.vx, pcy = c.m * c.vy;
    float nx, ny;
    unit(c.x - a.x, c.y - a.y, nx, ny);
    const float ea = e * (pax * nx + pay * ny);
    const float ec = e * (pcx * nx + pcy * ny);
    const float nax = ea * nx, nay = ea * ny, ncx = ec * nx, ncy = ec * ny;
    const float tax = pax - nax, tay = pay - nay, tcx = pcx - ncx, tcy = pcy - ncy;
    const float ia = 1.0f / a.m, ic = 1.0f / c.m;
    a.vx = ia * (ncx + tax);
    a.vy = ia * (ncy + tay);
    c.vx = ic * (nax + tcx);
    c.vy = ic * (nay + tcy);
}

// (mx, my) leads from the ball's centre to the contact point on the wall.
void face(PlainBall& b, float mx, float my, float e) {
    const float dist = hypot2(mx, my);
    if (dist > b.r) return;
    float nx, ny;
    unit(mx, my, nx, ny);
    const float s = nx * b.vx + ny * b.vy;
    float vnx = s * nx, vny = s * ny;
    // Time of touching, zero or negative. With radius 7, distance 6 and normal speed 2 it is -0.5:
    // the ball goes back to distance 7, turns with 0.9 of its speed and ends at 7.9. With no
    // normal speed the quotient is -infinity or NaN, which fails the test below and leads to the
    // push.
    float t = (dist - b.r) / hypot2(vnx, vny);
    if (t > -1.0f) {
        advanceBy(b, t);
        vnx = vnx * 2.0f;
        vny = vny * 2.0f;
        b.vx = b.vx - vnx;
        b.vy = b.vy - vny;
        b.vx = b.vx * e;
        b.vy = b.vy * e;
        t = -t;
        advanceBy(b, t);
    } else {
        // Negative here, so the ball moves away from the wall by twice the overlap, its velocity
        // unchanged: distance 6 with radius 7 becomes 8.
        const float over = dist - b.r;
        b.x = b.x + (nx * over) * 2.0f;
        b.y = b.y + (ny * over) * 2.0f;
    }
}

// The normal is taken where the ball stood a whole step earlier, so the move back must come before
// the exchange and the move on must use the new velocity.
void atEnd(PlainBall& b, float px, float py, float e) {
    b.x = b.x - b.vx;
    b.y = b.y - b.vy;
    mirrorAt(b, px, py, e);
    b.x = b.x + b.vx;
    b.y = b.y + b.vy;
}

void ballAgainstWall(PlainWorld& w, PlainBall& b, const PlainWall& s) {
    // Where the wall's line crosses the ball's boundary, in the wall's parameter.
    const float wx = s.sx - b.x, wy = s.sy - b.y;
    // Roots of qa t² + qb t + qc. For a wall from (0, 0) to (10, 0) and a ball at (5, 3) of radius
    // 5 these are 100, -100 and 9, so vertex is 0.5, disc 0.16 and the crossings are at 0.9 and
    // 0.1.
    const float qa = s.dx * s.dx + s.dy * s.dy;
    const float qb = (wx * s.dx + wy * s.dy) * 2.0f;
    const float qc = (wx * wx + wy * wy) - b.r * b.r;
    const float vertex = (-qb) / (qa * 2.0f);
    const float disc = (qb * qb - 4.0f * qa * qc) / (4.0f * qa * qa);
    int hits = 0;
    float t1 = 0, t2 = 0;
    if (disc == 0.0f) {
        hits = within(vertex) ? 1 : 0;
    } else if (disc > 0.0f) {
        const float root = std::sqrt(disc);
        t1 = vertex + root;
        t2 = vertex - root;
        hits = (within(t1) ? 1 : 0) + (within(t2) ? 1 : 0);
    }
    if (hits == 2) {
        const float x1 = s.sx + t1 * s.dx, y1 = s.sy + t1 * s.dy;
        const float x2 = s.sx + t2 * s.dx, y2 = s.sy + t2 * s.dy;
        // The middle of the chord is the wall's nearest point to the centre; in the example above
        // the offset is (0, -3).
        face(b, (x1 - b.x) * 0.5f + (x2 - b.x) * 0.5f, (y1 - b.y) * 0.5f + (y2 - b.y) * 0.5f, w.e);
        return;
    }
    if (hits != 1) return;

    // The perpendicular through the centre, as long as the wall either side.
    const float px = b.x - s.dy, py = b.y + s.dx;
    const float pdx = s.dy * 2.0f, pdy = s.dx * -2.0f;
    // Equals -2 times the wall's squared length, so it is not zero for a wall of ordinary length.
    const float den = s.dx * pdy - s.dy * pdx;
    if (den == 0.0f) {
        w.parallelProbe = true;
        return;
    }
    const float rx = px - s.sx, ry = py - s.sy;
    const float u = (rx * pdy - ry * pdx) / den;
    // The foot of the perpendicular must lie on the wall: a ball at (9, 3) gives u = 0.9 and is
    // handled as a face contact, while one at (12, 3) gives 1.2 and falls through to the ends. The
    // end point is tried before the start, and at most one of them acts.
    if (within(u) && within((rx * s.dy - ry * s.dx) / den)) {
        face(b, (s.sx + u * s.dx) - b.x, (s.sy + u * s.dy) - b.y, w.e);
    } else if (hypot2(b.x - s.ex, b.y - s.ey) < b.r) {
        atEnd(b, s.ex, s.ey, w.e);
    } else if (hypot2(b.x - s.sx, b.y - s.sy) < b.r) {
        atEnd(b, s.sx, s.sy, w.e);
    }
}

void ballAgainstBall(PlainBall& a, PlainBall& c, float e) {
    const float dpx = a.x - c.x, dpy = a.y - c.y;
    const float dp = hypot2(dpx, dpy);
    const float R = a.r + c.r;
    // Written as a negation so that a NaN gap also returns. Balls that just touch are not in
    // contact.
    if (!(dp - R < 0.0f)) return;
    const float dvx = a.vx - c.vx, dvy = a.vy - c.vy;
    const float dv = hypot2(dvx, dvy);
    bool valid = false;
    float t = 0.0f;
    if (dv != 0.0f) {
        const float k = dpx * dvx + dpy * dvy;
        const float dv2 = dv * dv;
        // The earlier of the two times at which the centres are R apart. For x = 22 and 34, speeds
        // 2 and -2 and R = 14: k = -48, dv2 = 16, and t = 3 - sqrt(9 + 3.25) = -0.5.
        t = (-k) / dv2 - std::sqrt((k * k) / (dv2 * dv2) - (dp * dp - R * R) / dv2);
        valid = t > -1.0f;
    }
    if (valid) {
        advanceBy(a, t);
        advanceBy(c, t);
        exchangePair(a, c, e);
        advanceBy(a, -t);
        advanceBy(c, -t);
    } else {
        float nx, ny;
        unit(dpx, dpy, nx, ny);
        // Points from a towards c, as dp - R is negative. Each ball moves by the whole overlap:
        // centres 13 apart with R = 14 end up 15 apart.
        const float px = nx * (dp - R), py = ny * (dp - R);
        a.x = a.x + px * -1.0f;
        a.y = a.y + py * -1.0f;
        c.x = c.x + px * 1.0f;
        c.y = c.y + py * 1.0f;
    }
}

// Gravity goes into the velocity first, so the position already moves with the new one. Contacts
// then change the balls in place and later ones see the result, which makes the visiting order
// part of the answer: walls before partners, and each pair once per pass.
void plainStep(PlainWorld& w) {
    for (PlainBall& b : w.balls) {
        b.vx = b.vx + w.dt * w.gx;
        b.vy = b.vy + w.dt * w.gy;
        b.x = b.x + b.vx;
        b.y = b.y + b.vy;
    }
    const std::size_t n = w.balls.size();
    for (int pass = 1; pass <= 10; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            for (const PlainWall& s : w.walls)
                ballAgainstWall(w, w.balls[i], s);
            for (std::size_t j = i + 1; j < n; ++j)
                ballAgainstBall(w.balls[i], w.balls[j], w.e);
        }
    }
}

// ---- The real run --------------------------------------------------------------------------

// Hashes checked by both routes (see PlainStepAloneReproducesTheHashes).
struct CheckedHash {
    int k;
    std::uint64_t hash;
};
// Keep k ascending: both tests that go through the table only step forward.
constexpr CheckedHash checkedHashes[] = {
    {0, 0xbc7b3d117b8abea3u},
    {1000, 0x73dbfa37f0c04fd1u},
    {10000, 0x63f201a687da9e75u},
    {20000, 0xd446416641e975c5u},
};

std::uint64_t fnv1a(const std::vector<PlainBall>& balls) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const PlainBall& b : balls) {
        for (float v : {b.x, b.y, b.vx, b.vy}) {
            const std::uint32_t bits = canonicalBits(v);
            for (int i = 0; i < 4; ++i) {
                // Bytes are taken by shifting, lowest first, so the hash does not depend on the
                // machine's byte order.
                h ^= (bits >> (8 * i)) & 0xffu;
                h *= 0x100000001b3u;
            }
        }
    }
    return h;
}

class SceneRun : public WorldTest {
  protected:
    SceneRun() { buildInitialScene(); }

    // The library's state, copied into the plain arrays.
    static PlainWorld plainCopy() {
        // Values follow the order of PlainWorld's fields; parallelProbe keeps its default.
        PlainWorld w{{},
                     {},
                     worldParams.timeStep,
                     worldParams.gravityX,
                     worldParams.gravityY,
                     worldParams.elasticity};
        // The walk's position is kept with the list, so this must not run in the middle of another
        // walk over it. Kinds are not checked: moving bodies are read as balls and fixed ones as
        // walls.
        reset(movingBodies);
        while (const Body* b = advance(movingBodies)) {
            w.balls.push_back({b->x, b->y, b->vx, b->vy, b->radius, b->mass});
        }
        reset(fixedBodies);
        while (const Body* b = advance(fixedBodies)) {
            w.walls.push_back({b->startX, b->startY, b->dx, b->dy, b->x, b->y});
        }
        return w;
    }

    // The first difference from the plain state, or "" when every bit agrees.
    static std::string difference(const PlainWorld& plain) {
        std::size_t i = 0;
        reset(movingBodies);
        while (const Body* b = advance(movingBodies)) {
            // at() throws if the library has more balls than the plain state; the count after the
            // loop catches fewer.
            const PlainBall& p = plain.balls.at(i);
            constexpr const char* names[] = {"x", "y", "vx", "vy"};
            const float lib[] = {b->x, b->y, b->vx, b->vy};
            const float ref[] = {p.x, p.y, p.vx, p.vy};
            for (int f = 0; f < 4; ++f) {
                if (!sameValue(lib[f], ref[f])) {
                    char text[160];
                    // Nine significant digits are enough to tell any two floats apart.
                    std::snprintf(text, sizeof text, "ball %zu field %s: step %.9g, plain %.9g", i,
                                  names[f], static_cast<double>(lib[f]),
                                  static_cast<double>(ref[f]));
                    return text;
                }
            }
            ++i;
        }
        return i == plain.balls.size() ? "" : "ball count";
    }
};

// Every step of the first 1500 (the drop and the pile-up), then every 25th.
bool compared(int k) {
    return k < 1500 || k % 25 == 0;
}

TEST_F(SceneRun, ProgramStepMatchesThePlainStepAlongTheRun) {
    const int last = checkedHashes[std::size(checkedHashes) - 1].k;
    std::size_t nextHash = 0;
    for (int k = 0;; ++k) {
        if (nextHash < std::size(checkedHashes) && checkedHashes[nextHash].k == k) {
            EXPECT_EQ(fnv1a(plainCopy().balls), checkedHashes[nextHash].hash) << "at K = " << k;
            ++nextHash;
        }
        if (k == last) break;
        if (compared(k)) {
            // Taken afresh from the library before it steps, so each comparison covers a single
            // step and earlier differences cannot build up.
            PlainWorld plain = plainCopy();
            plainStep(plain);
            ASSERT_FALSE(plain.parallelProbe);
            stepWorld();
            const std::string diff = difference(plain);
            ASSERT_EQ(diff, "") << "step from K = " << k;
        } else {
            stepWorld();
        }
    }
}

TEST_F(SceneRun, PlainStepAloneReproducesTheHashes) {
    PlainWorld plain = plainCopy();
    int k = 0;
    for (const CheckedHash& checked : checkedHashes) {
        // k carries on from one entry to the next, so the plain state runs through once without
        // being refreshed from the library.
        for (; k < checked.k; ++k)
            plainStep(plain);
        EXPECT_EQ(fnv1a(plain.balls), checked.hash) << "at K = " << k;
    }
    // Steps set this flag but do not clear it, so one look at the end covers the whole run.
    EXPECT_FALSE(plain.parallelProbe);
}

TEST_F(SceneRun, ReferenceStepGivesTheCheckedHashes) {
    // The count must stay equal to checkedHashes[1].k.
    for (int k = 0; k < 1000; ++k)
        stepWorldReference();
    EXPECT_EQ(fnv1a(plainCopy().balls), checkedHashes[1].hash);
}

}  // namespace
}  // namespace talvero
