// The frame loop in a web page: the browser runs one frame at each of its animation frames.
#pragma once

namespace talvero::platform {
struct Surface;
struct Window;
}  // namespace talvero::platform

namespace talvero {

// Hands the frame loop to the browser and never returns; the caller's locals stay alive, as
// its frame is never left. The page may ask for K steps at once: then that many are run, a few
// milliseconds of them at each animation frame and without a picture, the last frame is drawn
// and the loop stops; Escape stops them early, at a drawn frame of the steps reached. Otherwise
// the loop runs until Escape is seen down. After every animation frame the page is told how
// many steps have run and whether the loop has stopped.
//
// A stopped loop releases the pointer but leaves the window and its surface open: the browser
// keeps showing the last frame, and closing the tab ends the rest.
[[noreturn]] void runWebLoop(platform::Window& window, platform::Surface& surface);

}  // namespace talvero
