// The frame-rate counter and its overlay: frames per second over windows of a little more than
// half a second, drawn as white digits in the top-left corner.
#pragma once

#include <cstdint>

namespace talvero::platform {
struct Surface;
}

namespace talvero {

struct FrameRateState {
    std::int32_t framesInWindow;     // calls counted in the open window; 0: none open
    std::uint32_t windowStartTicks;  // the tick count that opened it
    std::int32_t lastFrameRate;      // the rate of the last closed window; 0 before the first
};

// Zero at start; written by measureFrameRate alone (tests may reset it).
extern FrameRateState frameRateState;

// The millisecond clock the counter reads; platform::tickCount unless replaced.
using TickSource = std::uint32_t (*)();
void setTickSource(TickSource source);

// Counts one frame and returns the frames per second of the last closed window. A window
// closes at the first call more than 500 ms after the call that opened it; the tick counter
// may wrap in between. Call exactly once per frame.
std::int32_t measureFrameRate();

// Measures, then draws the rate's decimal digits at (0, 0) in white. Inside a 2D pass.
void drawFrameRateOverlay(platform::Surface& surface);

}  // namespace talvero
