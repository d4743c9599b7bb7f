// Keyboard and mouse examination, once a frame, for the program's window.
#pragma once

#include <SDL_scancode.h>

namespace talvero::platform {

struct Window;

// While the window has the input focus the pointer is hidden and confined to the client area;
// once it loses the focus the pointer is shown and free again.
void examineMouse(Window& window);

// Takes a snapshot of every key's state. Without the input focus every key reads as up.
void examineKeyboard(Window& window);

// Whether the key was down in the last snapshot.
bool keyHeldDown(SDL_Scancode key);

// Frees the pointer and forgets the snapshot. Before the window closes.
void releaseInput(Window& window);

}  // namespace talvero::platform
