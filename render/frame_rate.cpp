#include "render/frame_rate.h"

#include <charconv>

#include "platform/surface.h"
#include "platform/timing.h"

namespace talvero {

FrameRateState frameRateState{};

namespace {

TickSource tickSource = platform::tickCount;

constexpr std::int32_t windowMilliseconds = 500;

}  // namespace

void setTickSource(TickSource source) {
    tickSource = source;
}

std::int32_t measureFrameRate() {
    FrameRateState& s = frameRateState;
    const std::uint32_t now = tickSource();
    if (s.framesInWindow == 0) s.windowStartTicks = now;
    ++s.framesInWindow;
    // Modulo 2^32 and read as signed, so the counter's wrap does not disturb it.
    const auto elapsed = static_cast<std::int32_t>(now - s.windowStartTicks);
    if (elapsed > windowMilliseconds) {
        // The product fits 32 bits for any count one call per frame can reach in a window;
        // 64 bits keep it defined even for a clock that stands still for weeks.
        s.lastFrameRate =
            static_cast<std::int32_t>(std::int64_t{s.framesInWindow} * 1000 / elapsed);
        s.framesInWindow = 0;
    }
    return s.lastFrameRate;
}

void drawFrameRateOverlay(platform::Surface& surface) {
    const std::int32_t rate = measureFrameRate();
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, std::int64_t{rate}).ptr;
    platform::drawText(surface, 0, 0, {text, static_cast<std::size_t>(end - text)}, 0xFFFFFF);
}

}  // namespace talvero
