// Four pair contacts at once, for four pairs that overlap and share no circle, where the
// processor has vectors of four floats.
//
// Each lane makes collideOverlappingPair's operations in its order, every one rounded to
// float32 as the scalar code rounds it (a vector add, multiply, divide or square root rounds
// each lane as its scalar form does). Where the scalar code branches, a lane computes both
// sides and keeps the side its own values choose, so a lane's bits are the scalar call's.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <limits>

#include "physics/body.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TALVERO_PAIR_CONTACTS_X4 1
#endif

#ifdef TALVERO_PAIR_CONTACTS_X4

namespace talvero::fast {

namespace pair_contacts_x4 {

struct Lanes {
    __m128 x, y, vx, vy;
};

inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128 negate(__m128 v) {
    return _mm_xor_ps(v, _mm_set1_ps(-0.0f));
}

// moveBy: on by s steps of the velocity where s is finite.
inline void move(Lanes& m, __m128 s, __m128 finite) {
    m.x = select(finite, _mm_add_ps(m.x, _mm_mul_ps(s, m.vx)), m.x);
    m.y = select(finite, _mm_add_ps(m.y, _mm_mul_ps(s, m.vy)), m.y);
}

// normalize of (x, y) whose length is `length`.
inline void unit(__m128& x, __m128& y, __m128 length) {
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    x = _mm_andnot_ps(zero, _mm_div_ps(x, length));
    y = _mm_andnot_ps(zero, _mm_div_ps(y, length));
}

}  // namespace pair_contacts_x4

// collideOverlappingPair(*first[k], *second[k], ...) for k = 0 to 3, the offsets and their
// squares computed from the bodies as the test computes them. The eight bodies are distinct.
inline void collideOverlappingPairs(Body* const first[4], Body* const second[4]) {
    using namespace pair_contacts_x4;
    const auto lanes = [](Body* const b[4], float Body::*field) {
        return _mm_setr_ps(b[0]->*field, b[1]->*field, b[2]->*field, b[3]->*field);
    };
    Lanes a{lanes(first, &Body::x), lanes(first, &Body::y), lanes(first, &Body::vx),
            lanes(first, &Body::vy)};
    Lanes c{lanes(second, &Body::x), lanes(second, &Body::y), lanes(second, &Body::vx),
            lanes(second, &Body::vy)};
    const __m128 radii = _mm_add_ps(lanes(first, &Body::radius), lanes(second, &Body::radius));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));

    const __m128 dposX = _mm_sub_ps(a.x, c.x);
    const __m128 dposY = _mm_sub_ps(a.y, c.y);
    const __m128 s = _mm_add_ps(_mm_mul_ps(dposX, dposX), _mm_mul_ps(dposY, dposY));
    const __m128 dp = _mm_sqrt_ps(s);
    const __m128 dvelX = _mm_sub_ps(a.vx, c.vx);
    const __m128 dvelY = _mm_sub_ps(a.vy, c.vy);
    const __m128 dv = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dvelX, dvelX), _mm_mul_ps(dvelY, dvelY)));
    const __m128 k = _mm_add_ps(_mm_mul_ps(dposX, dvelX), _mm_mul_ps(dposY, dvelY));
    const __m128 dv2 = _mm_mul_ps(dv, dv);
    const __m128 root = _mm_sqrt_ps(
        _mm_sub_ps(_mm_div_ps(_mm_mul_ps(k, k), _mm_mul_ps(dv2, dv2)),
                   _mm_div_ps(_mm_sub_ps(_mm_mul_ps(dp, dp), _mm_mul_ps(radii, radii)), dv2)));
    const __m128 t = _mm_sub_ps(_mm_div_ps(negate(k), dv2), root);
    const __m128 valid =
        _mm_and_ps(_mm_cmpneq_ps(dv, _mm_setzero_ps()), _mm_cmpgt_ps(t, _mm_set1_ps(-1.0f)));

    // Back to the moment of touching, exchange, and on by as much with the new velocities.
    const __m128 finite = _mm_cmplt_ps(_mm_and_ps(t, magnitude), infinity);
    Lanes ta = a;
    Lanes tc = c;
    move(ta, t, finite);
    move(tc, t, finite);
    {
        const __m128 e = _mm_set1_ps(worldParams.elasticity);
        const __m128 massA = lanes(first, &Body::mass);
        const __m128 massC = lanes(second, &Body::mass);
        const auto still = [](Body* const b[4]) {
            return _mm_castsi128_ps(_mm_cmpeq_epi32(
                _mm_setr_epi32(b[0]->movable, b[1]->movable, b[2]->movable, b[3]->movable),
                _mm_setzero_si128()));
        };
        const __m128 stillA = still(first);
        const __m128 stillC = still(second);
        const __m128 pAx = _mm_mul_ps(massA, ta.vx);
        const __m128 pAy = _mm_mul_ps(massA, ta.vy);
        const __m128 pBx = _mm_mul_ps(massC, tc.vx);
        const __m128 pBy = _mm_mul_ps(massC, tc.vy);
        __m128 nx = _mm_sub_ps(tc.x, ta.x);
        __m128 ny = _mm_sub_ps(tc.y, ta.y);
        unit(nx, ny, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny))));
        const __m128 alongA = _mm_mul_ps(e, _mm_add_ps(_mm_mul_ps(pAx, nx), _mm_mul_ps(pAy, ny)));
        const __m128 alongB = _mm_mul_ps(e, _mm_add_ps(_mm_mul_ps(pBx, nx), _mm_mul_ps(pBy, ny)));
        __m128 nAx = _mm_mul_ps(alongA, nx);
        __m128 nAy = _mm_mul_ps(alongA, ny);
        __m128 nBx = _mm_mul_ps(alongB, nx);
        __m128 nBy = _mm_mul_ps(alongB, ny);
        nAx = select(stillA, negate(nBx), nAx);
        nAy = select(stillA, negate(nBy), nAy);
        nBx = select(stillC, negate(nAx), nBx);
        nBy = select(stillC, negate(nAy), nBy);
        const __m128 tAx = _mm_sub_ps(pAx, nAx);
        const __m128 tAy = _mm_sub_ps(pAy, nAy);
        const __m128 tBx = _mm_sub_ps(pBx, nBx);
        const __m128 tBy = _mm_sub_ps(pBy, nBy);
        const __m128 zero = _mm_setzero_ps();
        const __m128 keepA = _mm_or_ps(stillA, _mm_cmpeq_ps(massA, zero));
        const __m128 keepC = _mm_or_ps(stillC, _mm_cmpeq_ps(massC, zero));
        const __m128 inverseA = _mm_div_ps(one, massA);
        const __m128 inverseC = _mm_div_ps(one, massC);
        ta.vx = select(keepA, ta.vx, _mm_mul_ps(inverseA, _mm_add_ps(nBx, tAx)));
        ta.vy = select(keepA, ta.vy, _mm_mul_ps(inverseA, _mm_add_ps(nBy, tAy)));
        tc.vx = select(keepC, tc.vx, _mm_mul_ps(inverseC, _mm_add_ps(nAx, tBx)));
        tc.vy = select(keepC, tc.vy, _mm_mul_ps(inverseC, _mm_add_ps(nAy, tBy)));
    }
    const __m128 back = negate(t);
    move(ta, back, finite);
    move(tc, back, finite);

    // Pushed apart along the centre line by the whole overlap.
    __m128 ux = dposX;
    __m128 uy = dposY;
    unit(ux, uy, dp);
    const __m128 overlap = _mm_sub_ps(dp, radii);
    const __m128 pushX = _mm_mul_ps(ux, overlap);
    const __m128 pushY = _mm_mul_ps(uy, overlap);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 pax = _mm_add_ps(a.x, _mm_mul_ps(pushX, minusOne));
    const __m128 pay = _mm_add_ps(a.y, _mm_mul_ps(pushY, minusOne));
    const __m128 pcx = _mm_add_ps(c.x, _mm_mul_ps(pushX, one));
    const __m128 pcy = _mm_add_ps(c.y, _mm_mul_ps(pushY, one));

    alignas(16) float out[8][4];
    _mm_store_ps(out[0], select(valid, ta.x, pax));
    _mm_store_ps(out[1], select(valid, ta.y, pay));
    _mm_store_ps(out[2], select(valid, ta.vx, a.vx));
    _mm_store_ps(out[3], select(valid, ta.vy, a.vy));
    _mm_store_ps(out[4], select(valid, tc.x, pcx));
    _mm_store_ps(out[5], select(valid, tc.y, pcy));
    _mm_store_ps(out[6], select(valid, tc.vx, c.vx));
    _mm_store_ps(out[7], select(valid, tc.vy, c.vy));
    for (int lane = 0; lane < 4; ++lane) {
        Body& f = *first[lane];
        Body& g = *second[lane];
        f.x = out[0][lane];
        f.y = out[1][lane];
        f.vx = out[2][lane];
        f.vy = out[3][lane];
        g.x = out[4][lane];
        g.y = out[5][lane];
        g.vx = out[6][lane];
        g.vy = out[7][lane];
    }
}

}  // namespace talvero::fast

#endif
