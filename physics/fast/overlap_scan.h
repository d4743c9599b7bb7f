// The circles gathered around a circle, laid out so that the test before a pair call is made
// on all of them at once: each one's centre and the overlapLimit of its radius sum with the
// circle's, side by side, four at a time where the processor has vectors of four floats.
//
// The test is the walk's own, s <= limit with s = dx * dx + dy * dy and d the circle's centre
// minus the other's, each operation rounded to float32 as the scalar code rounds it, so every
// lane finds what the scalar test finds.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "physics/body.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TALVERO_OVERLAP_SCAN_SSE2 1
#endif

namespace talvero::fast {

class OverlapScan {
  public:
    // Lays out the circles `around` (distinct, none below 0): limitOf(j) gives circle j's centre
    // as a Vec2 in `centre` and returns the overlapLimit of its radius sum with the circle's.
    template <class LimitOf>
    void load(std::span<const std::int32_t> around, LimitOf&& limitOf) {
        // Room for a whole group of padding after the last one.
        if (index_.size() < around.size() + 4) {
            index_.resize(around.size() + 4);
            x_.resize(around.size() + 4);
            y_.resize(around.size() + 4);
            limit_.resize(around.size() + 4);
        }
        count_ = (around.size() + 3) / 4 * 4;
        for (std::size_t k = 0; k < around.size(); ++k) {
            Vec2 centre{};
            limit_[k] = limitOf(around[k], centre);
            index_[k] = around[k];
            x_[k] = centre.x;
            y_[k] = centre.y;
        }
        // Padding that never passes: no index is after -1, no square is at most -1.
        for (std::size_t k = around.size(); k < around.size() + 4; ++k) {
            index_[k] = -1;
            x_[k] = y_[k] = 0.0f;
            limit_[k] = -1.0f;
        }
    }

    // The least index after `after` (at least -1) of the laid-out circles that overlap a circle
    // at `centre` by the test; -1 for none.
    std::int32_t first(Vec2 centre, std::int32_t after) const {
#ifdef TALVERO_OVERLAP_SCAN_SSE2
        // The least index of a lane that passes, lane by lane and then across the lanes,
        // without a branch: a lane that fails offers the largest int. (SSE2 has no integer
        // minimum: a compare and a blend make one.)
        const __m128i none = _mm_set1_epi32(std::numeric_limits<std::int32_t>::max());
        const auto min = [](__m128i a, __m128i b) {
            const __m128i greater = _mm_cmpgt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
        };
        __m128i best = none;
        const __m128 cx = _mm_set1_ps(centre.x);
        const __m128 cy = _mm_set1_ps(centre.y);
        const __m128i from = _mm_set1_epi32(after);
        for (std::size_t k = 0; k < count_; k += 4) {
            const __m128 dx = _mm_sub_ps(cx, _mm_loadu_ps(&x_[k]));
            const __m128 dy = _mm_sub_ps(cy, _mm_loadu_ps(&y_[k]));
            const __m128 s = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&index_[k]));
            const __m128i hit =
                _mm_and_si128(_mm_castps_si128(_mm_cmple_ps(s, _mm_loadu_ps(&limit_[k]))),
                              _mm_cmpgt_epi32(index, from));
            best = min(best, _mm_or_si128(_mm_and_si128(hit, index), _mm_andnot_si128(hit, none)));
        }
        best = min(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = min(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
        const std::int32_t least = _mm_cvtsi128_si32(best);
        return least == std::numeric_limits<std::int32_t>::max() ? -1 : least;
#else
        return firstOneByOne(centre, after);
#endif
    }
    // The same one circle at a time: first() where the processor has no vectors, and for tests
    // everywhere.
    std::int32_t firstOneByOne(Vec2 centre, std::int32_t after) const {
        constexpr std::int32_t none = std::numeric_limits<std::int32_t>::max();
        std::int32_t best = none;
        for (std::size_t k = 0; k < count_; ++k) {
            const float dx = centre.x - x_[k];
            const float dy = centre.y - y_[k];
            const float s = dx * dx + dy * dy;
            const std::int32_t j = index_[k];
            best = ((s <= limit_[k]) & (j > after) & (j < best)) ? j : best;
        }
        return best == none ? -1 : best;
    }

  private:
    std::size_t count_ = 0;  // laid out, a multiple of four
    std::vector<std::int32_t> index_;
    std::vector<float> x_, y_, limit_;
};

}  // namespace talvero::fast
