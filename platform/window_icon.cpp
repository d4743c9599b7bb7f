/*
 * Decodes an in-memory PNG with libpng's simplified API into a temporary pixel buffer, wraps that
 * in an SDL surface and hands it to the window; on Windows and in a web page it only reports
 * success.
 */
#include "platform/window_icon.h"

#include <SDL.h>
#include <png.h>

#include <vector>

namespace talvero::platform {

bool setWindowIcon(SDL_Window* window, std::span<const std::uint8_t> png, std::string& error) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    (void)window;
    (void)png;
    (void)error;
    return true;
#else
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        error = image.message;
        return false;
    }
    // Straight, not premultiplied, alpha: what SDL hands the window system.
    image.format = PNG_FORMAT_RGBA;
    // The size follows from the format, which must be set first: 16 by 16 in RGBA takes 1024
    // bytes.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // The surface borrows rgba's memory, so it must be freed before the vector goes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        rgba.data(), int(image.width), int(image.height), 32, int(PNG_IMAGE_ROW_STRIDE(image)),
        SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    // SDL copies the pixels into the window system's own form.
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
#endif
}

}  // namespace talvero::platform
