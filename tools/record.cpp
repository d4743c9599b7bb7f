// talvero-record [--from A] --every S --to B --fps F --out FILE.gif [--colours N]
//
// Writes an animated GIF of the frames the program shows after K = A, A + S, A + 2S, ... <= B
// simulation steps, drawn offscreen through the program's own drawing as talvero-snapshot
// draws one, the frame-rate overlay reading F. Each frame is shown for S / F seconds, so the
// animation runs at the pace of the program at F frames per second.
//
// The frames share one palette of N colours, chosen from the colours they hold. To find them the
// scene is run twice: once to count the colours, once to write the frames; both runs draw the same
// pixels, since the simulation is deterministic.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/offscreen_frame.h"
#include "common/scene.h"
#include "physics/arena.h"
#include "physics/body.h"
#include "physics/step.h"
#include "platform/image.h"
#include "tools/gif_animation.h"
#include "tools/palette.h"
#include "tools/pending_file.h"

namespace {

using namespace talvero;
using namespace talvero::tools;

constexpr ToolText tool = {
    "talvero-record", "[--from A] --every S --to B --fps F --out FILE [--colours N]",
    "Writes an animated GIF of the frames the program shows after K = A, A + S, A + 2S, ...\n"
    "up to B simulation steps, drawn offscreen through the program's own drawing with the\n"
    "frame-rate overlay reading F. Each frame is shown for S / F seconds. FILE is replaced\n"
    "only once the whole animation is written.\n"
    "\n"
    "  --from A     the first frame's step (0 or more; 0 unless given)\n"
    "  --every S    steps from one frame to the next (1 or more)\n"
    "  --to B       the last frame's step is the largest A + nS not above B (B >= A)\n"
    "  --fps F      the frame rate the overlay shows and the animation runs at (1 or more)\n"
    "  --out FILE   the GIF to write\n"
    "  --colours N  the palette's size (2 to 256; 256 unless given): fewer colours make a\n"
    "               smaller file\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"};

struct Range {
    std::int64_t from, every, to;
};

// Runs the scene from its start and calls frame(image) with the frame after each step
// A, A + S, ... <= B. Stops at the first false of frame.
bool forEachFrame(const Range& range, OffscreenFrames& frames, std::string& error,
                  const std::function<bool(const platform::Image&)>& frame) {
    Arena heap;
    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);
    worldParams = {};
    buildInitialScene();
    platform::Image image;
    bool going = true;
    for (std::int64_t k = 0; going && k <= range.to; ++k) {
        if (k >= range.from && (k - range.from) % range.every == 0) {
            going = frames.draw(image, error) && frame(image);
        }
        if (k < range.to) stepWorld();
    }
    movingBodies = {};
    fixedBodies = {};
    return going;
}

}  // namespace

int main(int argc, char** argv) {
    ValueOption options[] = {{"--from", {}}, {"--every", {}}, {"--to", {}},
                             {"--fps", {}},  {"--out", {}},   {"--colours", {}}};
    if (const auto exit = readValueOptions(tool, argc, argv, options)) return *exit;
    const auto& [from, every, to, fps, out, colours] = options;
    for (const ValueOption* required : {&every, &to, &fps, &out}) {
        if (!required->value) return usageError(tool, std::string(required->name) + " is missing");
    }
    Range range{0, 0, 0};
    std::int32_t shownFrameRate = 0;
    int paletteSize = 256;
    const auto wants = [](const ValueOption& option, const char* what) {
        return usageError(tool, std::string(option.name) + " wants " + what + ", not '" +
                                    shownArgument(*option.value) + "'");
    };
    if (from.value && (!parseWhole(*from.value, range.from) || range.from < 0)) {
        return wants(from, "a whole number of 0 or more");
    }
    if (!parseWhole(*every.value, range.every) || range.every < 1) {
        return wants(every, "a whole number of 1 or more");
    }
    if (!parseWhole(*to.value, range.to) || range.to < range.from) {
        return wants(to, "a whole number no smaller than --from");
    }
    if (!parseWhole(*fps.value, shownFrameRate) || shownFrameRate < 1) {
        return wants(fps, "a 32-bit whole number of 1 or more");
    }
    if (colours.value &&
        (!parseWhole(*colours.value, paletteSize) || paletteSize < 2 || paletteSize > 256)) {
        return wants(colours, "a whole number from 2 to 256");
    }
    if (out.value->empty()) return usageError(tool, "--out wants a file name");
    // Hundredths of a second, as GIF counts; browsers show shorter delays than 2 as 10.
    const double seconds = double(range.every) / shownFrameRate;
    const int delay = int(std::clamp(std::lround(seconds * 100), 2l, 65535l));

    reportOversizeWritesAsErrors();
    std::string error;
    PendingFile file;
    if (!file.create(std::string(*out.value), error)) return runError(tool, error);
    OffscreenFrames frames;
    if (!frames.open(shownFrameRate, error)) return runError(tool, error);

    ColourCounts counts;
    const bool counted = forEachFrame(range, frames, error, [&](const platform::Image& image) {
        counts.add(image);
        return true;
    });
    if (!counted) return runError(tool, error);
    const Palette palette = medianCut(counts, paletteSize);

    GifAnimation gif;
    if (!gif.open(file.stream(), file.shownName(), frameWidth, frameHeight, palette.colours, error))
        return runError(tool, error);
    std::vector<std::uint8_t> indices(std::size_t(frameWidth) * frameHeight);
    const bool written = forEachFrame(range, frames, error, [&](const platform::Image& image) {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const auto entry = palette.entryOf.find(packRgb(&image.rgb[i * 3]));
            if (entry == palette.entryOf.end()) {
                error = "the second run drew a colour the first did not";
                return false;
            }
            indices[i] = entry->second;
        }
        return gif.add(indices, delay, error);
    });
    if (!written || !gif.close(error) || !file.commit(error)) return runError(tool, error);
    return 0;
}
