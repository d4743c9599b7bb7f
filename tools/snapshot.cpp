// talvero-snapshot --steps K --fps F --out FILE
//
// Renders the frame that the program shows after K simulation steps, offscreen and through the
// program's own drawing: clear to black, the 2D pass with the frame-rate overlay reading F,
// the glow pass. Writes it as an RGB PNG.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/offscreen_frame.h"
#include "common/scene.h"
#include "physics/arena.h"
#include "physics/body.h"
#include "physics/step.h"
#include "platform/image.h"
#include "tools/binary_output.h"
#include "tools/pending_file.h"

namespace {

using namespace talvero;
using namespace talvero::tools;

constexpr ToolText tool = {
    "talvero-snapshot", "--steps K --fps F --out FILE",
    "Renders the frame the program shows after K simulation steps, offscreen and through the\n"
    "program's own drawing, and writes it to FILE as an RGB PNG. FILE is replaced only once\n"
    "the whole image is written.\n"
    "\n"
    "  --steps K   simulation steps before the frame (0 or more)\n"
    "  --fps F     the frame rate the overlay shows (a 32-bit whole number)\n"
    "  --out FILE  the PNG to write\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"};

}  // namespace

int main(int argc, char** argv) {
    useBinaryStdout();
    ValueOption options[] = {{"--steps", {}}, {"--fps", {}}, {"--out", {}}};
    if (const auto exit = readValueOptions(tool, argc, argv, options)) return *exit;
    const auto& [steps, fps, out] = options;
    if (!steps.value) return usageError(tool, "--steps is missing");
    if (!fps.value) return usageError(tool, "--fps is missing");
    if (!out.value) return usageError(tool, "--out is missing");
    std::int64_t stepCount = 0;
    if (!parseWhole(*steps.value, stepCount) || stepCount < 0) {
        return usageError(tool, "--steps wants a whole number of 0 or more, not '" +
                                    shownArgument(*steps.value) + "'");
    }
    std::int32_t shownFrameRate = 0;
    if (!parseWhole(*fps.value, shownFrameRate)) {
        return usageError(
            tool, "--fps wants a 32-bit whole number, not '" + shownArgument(*fps.value) + "'");
    }
    if (out.value->empty()) return usageError(tool, "--out wants a file name");

    // Found out before the steps, which may take minutes, not after them.
    reportOversizeWritesAsErrors();
    std::string error;
    PendingFile file;
    if (!file.create(std::string(*out.value), error)) return runError(tool, error);
    OffscreenFrames frames;
    if (!frames.open(shownFrameRate, error)) return runError(tool, error);

    Arena heap;
    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);
    buildInitialScene();
    for (std::int64_t k = 0; k < stepCount; ++k)
        stepWorld();

    platform::Image frame;
    if (!frames.draw(frame, error) ||
        !platform::writePng(file.stream(), file.shownName(), frame, error) || !file.commit(error)) {
        return runError(tool, error);
    }
    return 0;
}
