/*
 * Draws 2D shapes, digit text and textured sprites through an SDL renderer that targets either a
 * window or a block of memory. Lines, discs and text go through the rasteriser into scratch
 * vectors held by the surface, are converted to SDL's types and are filled in one colour. Sprites
 * take another path: they are decoded and resampled once into textures, then copied at their own
 * size. A surface comes from one of the two open functions, and begin2D comes before the shapes of
 * a pass, since it sets the blend mode they are drawn with.
 */
#include "platform/surface.h"

#include <SDL.h>

#include <vector>

#include "platform/image.h"
#include "platform/raster.h"

namespace talvero::platform {

namespace {

// One slot of the sprite table. A null texture marks an empty slot; otherwise the slot owns the
// texture, and width and height are its displayed size.
struct QuadSprite {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

}  // namespace

// Owns the renderer, the memory surface and the sprite textures, which closeSurface releases. The
// size is the one given at opening, and the clipping and the pixel reads rely on it.
struct Surface {
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* memory = nullptr;  // what an offscreen renderer draws into; null on a window
    int width = 0;
    int height = 0;
    SDL_BlendMode quadBlend = SDL_BLENDMODE_BLEND;
    std::vector<QuadSprite> quadSprites;
    // Scratch for the primitives, kept to spare an allocation per shape.
    std::vector<PixelPoint> points;
    // Shared by discs and text, so each caller clears it before the rasteriser appends to it.
    std::vector<PixelRect> rects;
    std::vector<SDL_Point> sdlPoints;
    std::vector<SDL_Rect> sdlRects;
};

namespace {

constexpr int maxQuadSprites = 256;
// Nothing sets another front colour: every pass draws its current-colour shapes in white.
constexpr std::uint32_t frontColour = 0xFFFFFF;

// The colour is 0x00BBGGRR, so red is the low byte: 0x0000FF is pure red. The top byte is ignored.
void setDrawColour(SDL_Renderer* renderer, std::uint32_t colour) {
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
                           SDL_ALPHA_OPAQUE);
}

// Takes over the renderer and memory. The clear goes to the back buffer, so on a window it shows
// at the next presentSurface.
Surface* finishOpening(SDL_Renderer* renderer, SDL_Surface* memory, int width, int height) {
    Surface* surface = new Surface{};
    surface->renderer = renderer;
    surface->memory = memory;
    surface->width = width;
    surface->height = height;
    clearSurface(*surface, 0);
    return surface;
}

// The rasteriser's pixels handed to SDL, which takes its own point and rectangle types.
void fillPoints(Surface& surface, std::uint32_t colour) {
    if (surface.points.empty()) return;
    surface.sdlPoints.clear();
    for (const PixelPoint& p : surface.points)
        surface.sdlPoints.push_back({p.x, p.y});
    setDrawColour(surface.renderer, colour);
    SDL_RenderDrawPoints(surface.renderer, surface.sdlPoints.data(),
                         static_cast<int>(surface.sdlPoints.size()));
}

// Expects its rectangles already clipped in surface.rects; an empty list, such as a shape wholly
// off the surface, makes no SDL call.
void fillRects(Surface& surface, std::uint32_t colour) {
    if (surface.rects.empty()) return;
    surface.sdlRects.clear();
    for (const PixelRect& r : surface.rects)
        surface.sdlRects.push_back({r.x, r.y, r.width, r.height});
    setDrawColour(surface.renderer, colour);
    SDL_RenderFillRects(surface.renderer, surface.sdlRects.data(),
                        static_cast<int>(surface.sdlRects.size()));
}

void line(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
          std::uint32_t colour) {
    // linePixels appends, so without this clear the previous line would be drawn again in the new
    // colour.
    surface.points.clear();
    linePixels(x, y, width, height, surface.width, surface.height, surface.points);
    fillPoints(surface, colour);
}

void circle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius,
            std::uint32_t colour) {
    surface.rects.clear();
    discRows(x, y, radius, surface.width, surface.height, surface.rects);
    fillRects(surface, colour);
}

SDL_Texture* makeSpriteTexture(SDL_Renderer* renderer, const Image& image, int width, int height,
                               std::string& error) {
    // Packed rows of 32-bit pixels, which is why the texture update below passes a pitch of width
    // * 4.
    std::vector<std::uint32_t> argb(std::size_t(width) * height);
    for (int j = 0; j < height; ++j) {
        // Samples at the centre of each display pixel in integers: 2 image rows shown at height 3
        // give 1 * 2 / 6 = 0, 3 * 2 / 6 = 1 and 5 * 2 / 6 = 1. The result stays below image.height
        // because 2 * j + 1 < 2 * height.
        const int row = (2 * j + 1) * image.height / (2 * height);
        for (int i = 0; i < width; ++i) {
            const int column = (2 * i + 1) * image.width / (2 * width);
            const std::uint8_t* p = &image.rgb[(std::size_t(row) * image.width + column) * 3];
            const std::uint32_t rgb = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            // Black becomes alpha 0 and anything else alpha 255, so even a blue of 1 gives the
            // opaque 0xFF000001.
            argb[std::size_t(j) * width + i] = rgb == 0 ? 0 : 0xFF000000 | rgb;
        }
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr || SDL_UpdateTexture(texture, nullptr, argb.data(), width * 4) != 0 ||
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest) != 0) {
        // Copied before the texture is destroyed, since later SDL calls may replace the message.
        error = SDL_GetError();
        if (texture != nullptr) SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

}  // namespace

Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error) {
    if (window == nullptr) {
        error = "no window to draw on";
        return nullptr;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // The software fallback does not ask for vsync, so presentSurface may then return without
    // waiting. If this fails as well, error holds the reason for this second attempt.
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    return finishOpening(renderer, nullptr, width, height);
}

Surface* openOffscreenSurface(int width, int height, std::string& error) {
    SDL_Surface* memory =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (memory == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    // The renderer draws into memory without owning it, so memory has to outlive the renderer and
    // is freed here if none is made.
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(memory);
    if (renderer == nullptr) {
        error = SDL_GetError();
        SDL_FreeSurface(memory);
        return nullptr;
    }
    return finishOpening(renderer, memory, width, height);
}

// The order matters: textures belong to the renderer and go before it, and the memory it draws
// into goes after it. On a window surface memory is null, which SDL_FreeSurface accepts. The
// window itself stays open.
void closeSurface(Surface* surface) {
    if (surface == nullptr) return;
    for (QuadSprite& sprite : surface->quadSprites) {
        if (sprite.texture != nullptr) SDL_DestroyTexture(sprite.texture);
    }
    SDL_DestroyRenderer(surface->renderer);
    SDL_FreeSurface(surface->memory);
    delete surface;
}

int surfaceWidth(const Surface& surface) {
    return surface.width;
}
int surfaceHeight(const Surface& surface) {
    return surface.height;
}

void clearSurface(Surface& surface, std::uint32_t colour) {
    setDrawColour(surface.renderer, colour);
    SDL_RenderClear(surface.renderer);
}

void presentSurface(Surface& surface) {
    SDL_RenderPresent(surface.renderer);
}

bool readSurfacePixels(Surface& surface, Image& image, std::string& error) {
    // Reads into a local image first, so the caller's image is unchanged on failure. Call this
    // before presentSurface, after which SDL no longer guarantees the back buffer's contents.
    Image read{surface.width, surface.height,
               std::vector<std::uint8_t>(std::size_t(surface.width) * surface.height * 3)};
    if (SDL_RenderReadPixels(surface.renderer, nullptr, SDL_PIXELFORMAT_RGB24, read.rgb.data(),
                             surface.width * 3) != 0) {
        error = SDL_GetError();
        return false;
    }
    image = std::move(read);
    return true;
}

bool begin2D(Surface& surface) {
    // Without blending, shapes overwrite what lies beneath them. Sprites are unaffected, as
    // SDL_RenderCopy goes by the texture's own blend mode.
    return SDL_SetRenderDrawBlendMode(surface.renderer, SDL_BLENDMODE_NONE) == 0;
}

void end2D(Surface&) {}

std::int64_t textWidth(std::string_view text) {
    return textPixelWidth(text);
}

void drawText(Surface& surface, std::int32_t x, std::int32_t y, std::string_view text,
              std::uint32_t colour) {
    surface.rects.clear();
    textSquares(x, y, text, surface.width, surface.height, surface.rects);
    fillRects(surface, colour);
}

void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height) {
    line(surface, x, y, width, height, frontColour);
}

void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::uint32_t colour) {
    line(surface, x, y, width, height, colour);
}

void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius) {
    circle(surface, x, y, radius, frontColour);
}

void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius,
                std::uint32_t colour) {
    circle(surface, x, y, radius, colour);
}

bool loadQuadSprite(Surface& surface, int number, std::span<const std::uint8_t> png,
                    int displayWidth, int displayHeight, std::string& error) {
    // A number out of range is refused before the table is touched; any later failure leaves the
    // slot empty, even if it held a sprite before.
    if (number < 0 || number >= maxQuadSprites) {
        error = "quad sprite number out of range";
        return false;
    }
    if (static_cast<std::size_t>(number) >= surface.quadSprites.size()) {
        // Loading number 5 into an empty table creates slots 0 to 5, the first five empty. The
        // reference below is taken after this, because resizing can move the slots.
        surface.quadSprites.resize(number + 1);
    }
    QuadSprite& sprite = surface.quadSprites[number];
    if (sprite.texture != nullptr) SDL_DestroyTexture(sprite.texture);
    // Emptied at once, so that an early return below leaves no pointer to the destroyed texture
    // for closeSurface or displayQuadSprite to use.
    sprite = {};
    // Checked before makeSpriteTexture, which divides by both sizes.
    if (displayWidth <= 0 || displayHeight <= 0) {
        error = "quad sprite has no displayed size";
        return false;
    }
    Image image;
    if (!decodePng(png, image, error)) return false;
    SDL_Texture* texture =
        makeSpriteTexture(surface.renderer, image, displayWidth, displayHeight, error);
    if (texture == nullptr) return false;
    sprite = {texture, displayWidth, displayHeight};
    return true;
}

void setQuadBlending(Surface& surface, QuadBlend blend) {
    // Only recorded here; it applies to every sprite displayed from now on, whenever it was
    // loaded.
    surface.quadBlend = blend == QuadBlend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

void displayQuadSprite(Surface& surface, int number, std::int32_t x, std::int32_t y) {
    if (number < 0 || static_cast<std::size_t>(number) >= surface.quadSprites.size()) return;
    const QuadSprite& sprite = surface.quadSprites[number];
    if (sprite.texture == nullptr) return;
    // The sums are int64 because x + width could overflow near the top of int32. A sprite 32 wide
    // is skipped at x = -32 but drawn at -31, where one column still shows and SDL clips the rest.
    if (std::int64_t{x} + sprite.width <= 0 || x >= surface.width ||
        std::int64_t{y} + sprite.height <= 0 || y >= surface.height) {
        return;
    }
    // Once the quad touches the surface its corner lies within a sprite's size of it, far
    // inside int range.
    const SDL_Rect target{x, y, sprite.width, sprite.height};
    // SDL keeps the blend mode per texture while the setting here is per surface, so it is applied
    // before each copy.
    SDL_SetTextureBlendMode(sprite.texture, surface.quadBlend);
    SDL_RenderCopy(surface.renderer, sprite.texture, nullptr, &target);
}

}  // namespace talvero::platform
