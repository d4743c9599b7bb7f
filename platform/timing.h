// Timing: a short sleep and the millisecond tick counter.
#pragma once

#include <cstdint>

namespace talvero::platform {

void sleepMilliseconds(std::uint32_t milliseconds);

// Milliseconds since the platform started, wrapping modulo 2^32.
std::uint32_t tickCount();

}  // namespace talvero::platform
