// talvero-snapshot --steps K --fps F --out FILE
//
// Renders the frame that the program shows after K simulation steps, offscreen and through the
// program's own drawing: clear to black, the 2D pass with the frame-rate overlay reading F,
// the glow pass. Writes it as an RGB PNG.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/scene.h"
#include "physics/arena.h"
#include "physics/body.h"
#include "physics/step.h"
#include "platform/image.h"
#include "platform/surface.h"
#include "render/frame.h"
#include "render/frame_rate.h"

namespace {

constexpr int width = 1000;
constexpr int height = 700;

struct Options {
    std::int64_t steps = -1;
    std::optional<std::int32_t> fps;
    std::string out;
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "talvero-snapshot: %s\n"
                 "usage: talvero-snapshot --steps K --fps F --out FILE\n"
                 "  K: simulation steps before the frame (0 or more)\n"
                 "  F: the frame rate the overlay shows\n",
                 problem.c_str());
    return 2;
}

template <typename T>
bool parseInteger(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end && !text.empty();
}

// A clock that stands still: the overlay then shows whatever the counter last computed.
std::uint32_t frozenClock() {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talvero;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag != "--steps" && flag != "--fps" && flag != "--out") {
            return usage("unknown argument '" + std::string(flag) + "'");
        }
        if (i + 1 == argc) return usage(std::string(flag) + " needs a value");
        const std::string_view value = argv[++i];
        if (flag == "--steps") {
            if (!parseInteger(value, options.steps) || options.steps < 0) {
                return usage("--steps wants a whole number of 0 or more, not '" +
                             std::string(value) + "'");
            }
        } else if (flag == "--fps") {
            std::int32_t fps = 0;
            if (!parseInteger(value, fps)) {
                return usage("--fps wants a 32-bit whole number, not '" + std::string(value) + "'");
            }
            options.fps = fps;
        } else {
            if (value.empty()) return usage("--out wants a file name");
            options.out = value;
        }
    }
    if (options.steps < 0) return usage("--steps is missing");
    if (!options.fps) return usage("--fps is missing");
    if (options.out.empty()) return usage("--out is missing");

    Arena heap;
    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);
    buildInitialScene();
    for (std::int64_t k = 0; k < options.steps; ++k)
        stepWorld();

    std::string error;
    platform::Surface* surface = platform::openOffscreenSurface(width, height, error);
    if (surface == nullptr) {
        std::fprintf(stderr, "talvero-snapshot: no offscreen surface: %s\n", error.c_str());
        return 1;
    }
    if (!prepareGlowSprite(*surface, error)) {
        std::fprintf(stderr, "talvero-snapshot: no glow sprite: %s\n", error.c_str());
        platform::closeSurface(surface);
        return 1;
    }
    frameRateState = {0, 0, *options.fps};
    setTickSource(frozenClock);
    platform::clearSurface(*surface, 0);
    drawPrimitivePass(*surface);
    drawGlowPass(*surface);
    platform::Image frame;
    const bool written = platform::readSurfacePixels(*surface, frame, error) &&
                         platform::writePng(options.out, frame, error);
    platform::closeSurface(surface);
    if (!written) {
        std::fprintf(stderr, "talvero-snapshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
