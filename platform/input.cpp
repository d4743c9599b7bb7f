#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/window.h"
#include "platform/x11_pointer.h"

namespace talvero::platform {

namespace {

std::array<bool, SDL_NUM_SCANCODES> keysDown{};
bool pointerCaptured = false;  // hidden, and confined or to be confined
bool pointerConfined = false;

bool hasInputFocus(const Window& window) {
    return window.handle && (SDL_GetWindowFlags(window.handle) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// On X11 the confinement is the platform's own grab, which asks for no pointer motion; elsewhere
// it is SDL's.
bool confine(Window& window, bool on) {
    if (const std::optional<bool> done = confinePointer(window.handle, on)) return *done;
    SDL_SetWindowGrab(window.handle, on ? SDL_TRUE : SDL_FALSE);
    return true;
}

// Neither the confinement nor the hidden pointer is lifted by itself when the window loses the
// focus: both are switched here on every change of focus.
void capturePointer(Window& window, bool capture) {
    SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
    pointerConfined = confine(window, capture) && capture;
    pointerCaptured = capture;
}

}  // namespace

void examineMouse(Window& window) {
    const bool focused = hasInputFocus(window);
    if (focused != pointerCaptured) {
        capturePointer(window, focused);
    } else if (focused && !pointerConfined) {
        // Refused while another client held a grab (a window manager switching windows, say).
        pointerConfined = confine(window, true);
    }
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
