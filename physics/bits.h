// The bits of a value: a copy of its object representation as another type of the same size,
// and the bitwise sameness of floats that the step's caches and the tests compare by.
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

}  // namespace talvero
