// Frame drawing: the walls as white lines, the frame rate, and one additive glow per ball.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "physics/body.h"

namespace talvero::platform {
struct Surface;
}

namespace talvero {

// The glow's quad sprite number on the surface, and how it sits on a ball: a 40 × 40 quad whose
// top-left pixel is the ball's centre plus the offset.
constexpr int glowSprite = 1;
constexpr int glowSize = 40;
constexpr float glowOffset = -20.0f;

// A colour argument that means the 2D pass's current front colour.
constexpr std::int32_t currentColour = -1;

// Turns the embedded glow image into the sprite the quad pass draws. Once, at start-up. If the
// image cannot become a sprite, the balls are simply not drawn.
void prepareGlowSprite(platform::Surface& surface);
// The same, saying whether it worked and if not why.
bool prepareGlowSprite(platform::Surface& surface, std::string& error);

// The 2D pass: the frame-rate text, then every fixed body. When the pass cannot begin nothing
// is drawn, but the frame is still counted for the frame rate.
void drawPrimitivePass(platform::Surface& surface);

// The quad pass: one additive glow per moving circle.
void drawGlowPass(platform::Surface& surface);

// The same for a surface that may not exist: with nullptr nothing is drawn, and the 2D pass
// still counts the frame.
void prepareGlowSprite(platform::Surface* surface);
void drawPrimitivePass(platform::Surface* surface);
void drawGlowPass(platform::Surface* surface);

// A full walk of movingBodies: one glow per Circle, nothing for any other kind.
void drawMovingBodies(platform::Surface& surface);
// A full walk of fixedBodies: circles as discs and segments as lines, in the front colour.
void drawFixedBodies(platform::Surface& surface);

// A null shape draws nothing; a negative colour (currentColour) is the front colour, any other
// is 0x00BBGGRR. Nothing is drawn when a coordinate is NaN.
void drawCircleBody(platform::Surface& surface, const CircleShape* shape, std::int32_t colour);
void drawSegmentBody(platform::Surface& surface, const SegmentShape* shape, std::int32_t colour);

// The nearest integer, halves to even, for any float: NaN has none, and values beyond int32
// saturate to its ends, which lie far off any surface.
std::optional<std::int32_t> roundToPixel(float value);

}  // namespace talvero
