// Frame drawing: the walls as white lines, the frame rate, and one additive glow per ball.
#pragma once

namespace talvero::platform {
struct Surface;
}

namespace talvero {

// Turns the embedded glow image into the sprite the quad pass draws. Once, at start-up.
void prepareGlowSprite(platform::Surface& surface);

// The 2D pass: the frame-rate text, then every fixed body.
void drawPrimitivePass(platform::Surface& surface);

// The quad pass: one additive glow per moving circle.
void drawGlowPass(platform::Surface& surface);

}  // namespace talvero
