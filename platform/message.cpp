/*
 * Shows errors through SDL's message box without a parent, so no window need exist.
 */
#include "platform/message.h"

#include <SDL.h>

namespace talvero::platform {

void showErrorMessage(const char* caption, const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text.c_str(), nullptr);
}

}  // namespace talvero::platform
