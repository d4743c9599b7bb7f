/*
 * Renders the scene without a window and hands back its pixels. open must have succeeded before
 * draw is called, since draw uses the surface without testing it.
 */
#include "common/offscreen_frame.h"

#include "platform/surface.h"
#include "render/frame.h"
#include "render/frame_rate.h"

namespace talvero {
namespace {

// A clock that stands still: the overlay then shows whatever the counter last computed.
std::uint32_t frozenClock() {
    return 0;
}

}  // namespace

OffscreenFrames::~OffscreenFrames() {
    if (surface_ != nullptr) platform::closeSurface(surface_);
}

bool OffscreenFrames::open(std::int32_t shownFrameRate, std::string& error) {
    surface_ = platform::openOffscreenSurface(frameWidth, frameHeight, error);
    if (surface_ == nullptr) {
        error = "no offscreen surface: " + error;
        return false;
    }
    // When this fails the surface stays in surface_, and the destructor closes it.
    if (!prepareGlowSprite(*surface_, error)) {
        error = "no glow sprite: " + error;
        return false;
    }
    shownFrameRate_ = shownFrameRate;
    setTickSource(frozenClock);
    return true;
}

bool OffscreenFrames::draw(platform::Image& frame, std::string& error) {
    // Set again for every frame, so that nothing left over from an earlier one reaches the
    // overlay.
    frameRateState = {0, 0, shownFrameRate_};
    platform::clearSurface(*surface_, 0);
    drawPrimitivePass(*surface_);
    drawGlowPass(*surface_);
    return platform::readSurfacePixels(*surface_, frame, error);
}

}  // namespace talvero
