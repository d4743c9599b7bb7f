#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/window.h"

namespace talvero::platform {

namespace {

std::array<bool, SDL_NUM_SCANCODES> keysDown{};
bool pointerCaptured = false;

bool hasInputFocus(const Window& window) {
    return window.handle && (SDL_GetWindowFlags(window.handle) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// SDL releases the confinement by itself while the window is unfocused, but its hidden pointer
// stays hidden everywhere: both are switched here on every change of focus.
void capturePointer(Window& window, bool capture) {
    SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetWindowGrab(window.handle, capture ? SDL_TRUE : SDL_FALSE);
    pointerCaptured = capture;
}

}  // namespace

void examineMouse(Window& window) {
    const bool focused = hasInputFocus(window);
    if (focused != pointerCaptured) capturePointer(window, focused);
}

void examineKeyboard(Window& window) {
    keysDown.fill(false);
    if (!hasInputFocus(window)) return;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    count = std::min(count, static_cast<int>(keysDown.size()));
    for (int key = 0; key < count; ++key)
        keysDown[key] = state[key] != 0;
}

bool keyHeldDown(SDL_Scancode key) {
    return key >= 0 && key < static_cast<int>(keysDown.size()) && keysDown[key];
}

void releaseInput(Window& window) {
    if (pointerCaptured) capturePointer(window, false);
    keysDown.fill(false);
}

}  // namespace talvero::platform
