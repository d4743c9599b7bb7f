// The frame the program shows of the scene as it stands, drawn offscreen through the program's
// own drawing (clear to black, the 2D pass, the glow pass), its frame-rate overlay reading a
// fixed number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image.h"

namespace talvero::platform {
struct Surface;
}

namespace talvero {

constexpr int frameWidth = 1000;
constexpr int frameHeight = 700;

class OffscreenFrames {
  public:
    OffscreenFrames() = default;
    OffscreenFrames(const OffscreenFrames&) = delete;
    OffscreenFrames& operator=(const OffscreenFrames&) = delete;
    ~OffscreenFrames();

    // A 1000 × 700 surface with the glow sprite on it. false with the reason on failure.
    bool open(std::int32_t shownFrameRate, std::string& error);

    // Draws the scene's bodies as they are now and reads the frame back.
    bool draw(platform::Image& frame, std::string& error);

  private:
    platform::Surface* surface_ = nullptr;
    std::int32_t shownFrameRate_ = 0;
};

}  // namespace talvero
