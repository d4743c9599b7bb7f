// The drawing cost of one frame of the real scene on the offscreen software renderer: clear,
// the 2D pass (overlay and walls) and the glow pass, as the frame loop runs them.
#include <benchmark/benchmark.h>

#include <string>

#include "common/scene.h"
#include "physics/body.h"
#include "physics/step.h"
#include "platform/surface.h"
#include "render/frame.h"
#include "render/frame_rate.h"
#include "testing/world.h"

namespace {

using namespace talvero;

std::uint32_t frozenClock() {
    return 0;
}

// The scene after `steps` steps, on an offscreen surface with the glow sprite ready.
struct Frame {
    explicit Frame(int steps) {
        buildInitialScene();
        for (int k = 0; k < steps; ++k)
            stepWorld();
        std::string error;
        surface = platform::openOffscreenSurface(1000, 700, error);
        if (surface != nullptr) prepareGlowSprite(*surface);
        frameRateState = {0, 0, 60};
        setTickSource(frozenClock);
    }
    bool ready(benchmark::State& state) {
        if (surface == nullptr) state.SkipWithError("no offscreen surface");
        return surface != nullptr;
    }
    ~Frame() { platform::closeSurface(surface); }
    ScopedWorld world;
    platform::Surface* surface = nullptr;
};

void drawWholeFrame(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)));
    if (!frame.ready(state)) return;
    for (auto _ : state) {
        platform::clearSurface(*frame.surface, 0);
        drawPrimitivePass(*frame.surface);
        drawGlowPass(*frame.surface);
        // The renderer queues its commands; presenting runs them into memory.
        platform::presentSurface(*frame.surface);
    }
}
// At the start (half the balls above the window) and a few seconds into the fall.
BENCHMARK(drawWholeFrame)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

// The parts of a frame at 300 steps, each run into memory on its own.
void clearOnly(benchmark::State& state) {
    Frame frame(300);
    if (!frame.ready(state)) return;
    for (auto _ : state) {
        platform::clearSurface(*frame.surface, 0);
        platform::presentSurface(*frame.surface);
    }
}
BENCHMARK(clearOnly)->Unit(benchmark::kMicrosecond);

void primitivePassOnly(benchmark::State& state) {
    Frame frame(300);
    if (!frame.ready(state)) return;
    for (auto _ : state) {
        drawPrimitivePass(*frame.surface);
        platform::presentSurface(*frame.surface);
    }
}
BENCHMARK(primitivePassOnly)->Unit(benchmark::kMicrosecond);

void glowPassOnly(benchmark::State& state) {
    Frame frame(300);
    if (!frame.ready(state)) return;
    for (auto _ : state) {
        drawGlowPass(*frame.surface);
        platform::presentSurface(*frame.surface);
    }
}
BENCHMARK(glowPassOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
