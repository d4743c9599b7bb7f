#include "platform/surface.h"

#include <SDL.h>

#include "platform/image.h"

namespace talvero::platform {

struct Surface {
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* memory = nullptr;  // what an offscreen renderer draws into; null on a window
    int width = 0;
    int height = 0;
};

namespace {

void setDrawColour(SDL_Renderer* renderer, std::uint32_t colour) {
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
                           SDL_ALPHA_OPAQUE);
}

Surface* finishOpening(SDL_Renderer* renderer, SDL_Surface* memory, int width, int height) {
    Surface* surface = new Surface{renderer, memory, width, height};
    clearSurface(*surface, 0);
    return surface;
}

}  // namespace

Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error) {
    if (window == nullptr) {
        error = "no window to draw on";
        return nullptr;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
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
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(memory);
    if (renderer == nullptr) {
        error = SDL_GetError();
        SDL_FreeSurface(memory);
        return nullptr;
    }
    return finishOpening(renderer, memory, width, height);
}

void closeSurface(Surface* surface) {
    if (surface == nullptr) return;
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

}  // namespace talvero::platform
