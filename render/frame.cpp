#include "render/frame.h"

// Placeholder until drawing exists.
namespace talvero {

void prepareGlowSprite(platform::Surface&) {}
void drawPrimitivePass(platform::Surface&) {}
void drawGlowPass(platform::Surface&) {}

}  // namespace talvero
