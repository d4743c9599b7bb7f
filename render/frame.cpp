/*
 * Draws the scene in two passes: fixed bodies and the frame rate overlay as 2D primitives, then
 * moving circles as additively blended glow sprites. The sprite has to be loaded before the glow
 * pass can show it. Both passes walk shared body lists and turn float coordinates into whole
 * pixels through roundToPixel, leaving out a shape with a NaN coordinate. The overloads taking a
 * pointer accept a null surface and draw nothing.
 */
#include "render/frame.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/surface.h"
#include "render/frame_rate.h"
#include "render/glow_image.h"

namespace talvero {

// Rounds in the current floating-point mode, by default to nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4. Values out of range, infinities included, are clamped, since converting them
// directly would be undefined.
std::optional<std::int32_t> roundToPixel(float value) {
    if (std::isnan(value)) return std::nullopt;
    const float rounded = std::nearbyint(value);
    // -2^31 and 2^31 are floats; every float strictly between converts exactly.
    if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

bool prepareGlowSprite(platform::Surface& surface, std::string& error) {
    return platform::loadQuadSprite(surface, glowSprite, glowImage, glowSize, glowSize, error);
}

// Drops both the result and the reason for a failure; a caller that needs them uses the overload
// with error.
void prepareGlowSprite(platform::Surface& surface) {
    std::string error;
    prepareGlowSprite(surface, error);
}

void drawPrimitivePass(platform::Surface& surface) {
    // end2D is called only after begin2D has succeeded. Otherwise no overlay is drawn, but the
    // frame rate is still measured.
    if (!platform::begin2D(surface)) {
        measureFrameRate();
        return;
    }
    drawFrameRateOverlay(surface);
    drawFixedBodies(surface);
    platform::end2D(surface);
}

void drawGlowPass(platform::Surface& surface) {
    platform::setQuadBlending(surface, platform::QuadBlend::Additive);
    drawMovingBodies(surface);
}

void prepareGlowSprite(platform::Surface* surface) {
    if (surface != nullptr) prepareGlowSprite(*surface);
}

void drawPrimitivePass(platform::Surface* surface) {
    if (surface != nullptr) {
        drawPrimitivePass(*surface);
    } else {
        // Keeps the measurement going without a surface, as when begin2D fails.
        measureFrameRate();
    }
}

void drawGlowPass(platform::Surface* surface) {
    if (surface != nullptr) drawGlowPass(*surface);
}

void drawMovingBodies(platform::Surface& surface) {
    // The position in the list is kept outside this function, so each walk starts with a reset,
    // and a nested walk of the same list would disturb it.
    reset(movingBodies);
    while (const Body* body = advance(movingBodies)) {
        if (body->kind != Circle) continue;
        const std::optional<std::int32_t> x = roundToPixel(body->x + glowOffset);
        const std::optional<std::int32_t> y = roundToPixel(body->y + glowOffset);
        if (x && y) platform::displayQuadSprite(surface, glowSprite, *x, *y);
    }
}

void drawFixedBodies(platform::Surface& surface) {
    reset(fixedBodies);
    while (const Body* body = advance(fixedBodies)) {
        if (body->kind == Circle) {
            const CircleShape shape = circleShape(*body);
            drawCircleBody(surface, &shape, currentColour);
        } else if (body->kind == Segment) {
            const SegmentShape shape = segmentShape(*body);
            drawSegmentBody(surface, &shape, currentColour);
        }
    }
}

void drawCircleBody(platform::Surface& surface, const CircleShape* shape, std::int32_t colour) {
    if (shape == nullptr) return;
    const std::optional<std::int32_t> x = roundToPixel(shape->centre.x);
    const std::optional<std::int32_t> y = roundToPixel(shape->centre.y);
    const std::optional<std::int32_t> r = roundToPixel(shape->radius);
    if (!x || !y || !r) return;
    // A negative colour means none is given and picks the overload without one; 0 is passed on as
    // a colour.
    if (colour < 0) {
        platform::drawCircle(surface, *x, *y, *r);
    } else {
        platform::drawCircle(surface, *x, *y, *r, static_cast<std::uint32_t>(colour));
    }
}

void drawSegmentBody(platform::Surface& surface, const SegmentShape* shape, std::int32_t colour) {
    if (shape == nullptr) return;
    const std::optional<std::int32_t> x = roundToPixel(shape->start.x);
    const std::optional<std::int32_t> y = roundToPixel(shape->start.y);
    // The extent is rounded apart from the start: a start of 1.4 and a delta of 1.4 are passed as
    // 1 and 1, though the end, 2.8, is nearest to 3.
    const std::optional<std::int32_t> w = roundToPixel(shape->delta.x);
    const std::optional<std::int32_t> h = roundToPixel(shape->delta.y);
    if (!x || !y || !w || !h) return;
    if (colour < 0) {
        platform::drawLine(surface, *x, *y, *w, *h);
    } else {
        platform::drawLine(surface, *x, *y, *w, *h, static_cast<std::uint32_t>(colour));
    }
}

}  // namespace talvero
