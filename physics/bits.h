// The bits of a value: a copy of its object representation as another type of the same size,
// the bitwise sameness of floats that the step's caches compare by, and the canonical bits that
// results are compared, hashed and printed by.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace talvero {

template <class To, class From>
To bitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Bit for bit: -0 differs from +0, and a NaN equals only a NaN of the same bits.
inline bool sameBits(float a, float b) {
    return bitCast<std::uint32_t>(a) == bitCast<std::uint32_t>(b);
}

// A float's bits with every NaN made the one quiet NaN 0x7fc00000. IEEE arithmetic fixes every
// result but the sign and payload of a NaN, which follow whichever operand the compiler put
// first (x86 keeps that one's): the step's results are the same in every build and in both
// walks bit for bit, any NaN equal to any NaN. Everything that compares, hashes or prints
// results goes through this.
inline std::uint32_t canonicalBits(float value) {
    return value != value ? 0x7fc00000u : bitCast<std::uint32_t>(value);
}

// The same result: the same bits, any NaN equal to any NaN.
inline bool sameValue(float a, float b) {
    return canonicalBits(a) == canonicalBits(b);
}

}  // namespace talvero
