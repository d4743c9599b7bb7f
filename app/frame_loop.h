// One pass of the frame loop, shared by the desktop's loop and the web page's.
#pragma once

namespace talvero::platform {
struct Surface;
struct Window;
}  // namespace talvero::platform

namespace talvero {

// One frame, which is one simulation step: sleep 5 ms (not on the web), handle at most one
// window event, clear to black, stepWorld, the 2D pass, the glow pass, present, examine the
// mouse and the keyboard. Returns true when Escape was down in that keyboard snapshot: the loop
// ends there.
bool runFrame(platform::Window& window, platform::Surface& surface);

}  // namespace talvero
