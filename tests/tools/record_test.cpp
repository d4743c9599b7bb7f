// talvero-record: the frames it writes are the frames talvero-snapshot draws at their steps,
// within the palette's error; the GIF writer; the palette the frames are written with.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image.h"
#include "tools/gif_animation.h"
#include "tools/palette.h"

namespace talvero {
namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

platform::Image readPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    platform::Image image;
    std::string error;
    EXPECT_TRUE(platform::decodePng(bytes, image, error)) << error;
    return image;
}

struct Animation {
    std::vector<platform::Image> frames;  // each as shown, after drawing it over the one before
    std::vector<int> delays;              // hundredths of a second
    int colours = 0;
};

// A plain decoder: each frame's rectangle drawn onto the canvas through its palette, pixels
// of the transparent index skipped, nothing disposed.
Animation readGif(const fs::path& path) {
    Animation animation;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "cannot decode " << path << ": "
                      << GifErrorString(gif ? gif->Error : error);
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return animation;
    }
    animation.colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    platform::Image canvas{gif->SWidth, gif->SHeight,
                           std::vector<std::uint8_t>(std::size_t(gif->SWidth) * gif->SHeight * 3)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        EXPECT_NE(control.DisposalMode, DISPOSE_PREVIOUS);
        EXPECT_NE(control.DisposalMode, DISPOSE_BACKGROUND);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType colour = map->Colors[index];
                std::uint8_t* p =
                    &canvas.rgb[(std::size_t(d.Top + y) * canvas.width + d.Left + x) * 3];
                p[0] = colour.Red;
                p[1] = colour.Green;
                p[2] = colour.Blue;
            }
        }
        animation.frames.push_back(canvas);
        animation.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return animation;
}

// The largest difference in one channel between two frames of the same size.
int largestDifference(const platform::Image& a, const platform::Image& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
    return largest;
}

class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(directory); }
    void TearDown() override { fs::remove_all(directory); }

    platform::Image snapshot(int steps) {
        const fs::path out = directory / ("snapshot-" + std::to_string(steps) + ".png");
        EXPECT_EQ(run(std::string(TALVERO_SNAPSHOT) + " --steps " + std::to_string(steps) +
                      " --fps 60 --out " + out.string()),
                  0);
        return readPng(out);
    }

    fs::path directory =
        fs::temp_directory_path() / ("talvero-record-" + std::to_string(::getpid()));
};

// Frames K = 20, 35, 50, 65, 80 (the next, 95, lies past --to): five frames, each shown for
// 15 steps at 60 frames a second. A 256-colour palette of these frames holds every colour in
// them to within 1 level in each channel (stated as 2, room for another split of the colour
// cube), while the frame of the step after is 36 or more levels off somewhere: a frame of the
// wrong step cannot pass.
TEST_F(RecordTest, FramesAreTheSnapshotsAtTheirStepsWithinThePalettesError) {
    constexpr int paletteError = 2;
    const fs::path out = directory / "fall.gif";
    ASSERT_EQ(run(std::string(TALVERO_RECORD) + " --from 20 --every 15 --to 94 --fps 60 --out " +
                  out.string()),
              0);
    const Animation animation = readGif(out);
    ASSERT_EQ(animation.frames.size(), 5u);
    EXPECT_EQ(animation.colours, 256);
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const int step = 20 + 15 * int(i);
        SCOPED_TRACE("frame " + std::to_string(i) + ", step " + std::to_string(step));
        EXPECT_EQ(animation.delays[i], 25);
        const platform::Image& frame = animation.frames[i];
        ASSERT_EQ(frame.width, 1000);
        ASSERT_EQ(frame.height, 700);
        EXPECT_LE(largestDifference(frame, snapshot(step)), paletteError);
        EXPECT_GT(largestDifference(frame, snapshot(step + 1)), paletteError);
    }
}

// A --to that is itself a frame's step is the last frame: 20, 35, 50, 65 and 80.
TEST_F(RecordTest, ALastStepOnTheFrameStepIsTheLastFrame) {
    const fs::path out = directory / "to80.gif";
    ASSERT_EQ(run(std::string(TALVERO_RECORD) + " --from 20 --every 15 --to 80 --fps 60 --out " +
                  out.string()),
              0);
    const Animation animation = readGif(out);
    ASSERT_EQ(animation.frames.size(), 5u);
    EXPECT_LE(largestDifference(animation.frames.back(), snapshot(80)), 2);
}

// Each frame is shown for S / F seconds in whole hundredths, never less than 2 (browsers show a
// shorter delay as 10) and never more than a GIF holds.
TEST_F(RecordTest, FrameDelaysAreHundredthsFromTwoToTheLargestAGifHolds) {
    struct Case {
        const char* arguments;
        int delay;
    };
    const Case cases[] = {
        {"--every 1 --to 2 --fps 100", 2},         {"--every 1 --to 2 --fps 1000", 2},
        {"--every 3 --to 6 --fps 100", 3},         {"--every 7 --to 7 --fps 60", 12},
        {"--every 1000000 --to 0 --fps 1", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fs::path out = directory / "delays.gif";
        ASSERT_EQ(run(std::string(TALVERO_RECORD) + " " + c.arguments + " --out " + out.string()),
                  0);
        const Animation animation = readGif(out);
        ASSERT_FALSE(animation.delays.empty());
        for (int delay : animation.delays)
            EXPECT_EQ(delay, c.delay);
    }
}

// The writer alone, on frames small enough to spell out: every frame comes back exactly,
// the one that changes nothing included, and the palette is the smallest power of two that
// holds the colours.
TEST_F(RecordTest, GifFramesComeBackExactly) {
    const std::vector<tools::Rgb> colours = {{0, 0, 0}, {255, 204, 51}, {255, 255, 255}};
    const std::vector<std::vector<std::uint8_t>> frames = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2},
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2},
        {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    const fs::path out = directory / "small.gif";
    tools::GifAnimation gif;
    std::string error;
    ASSERT_TRUE(gif.open(out.string(), 4, 3, colours, error)) << error;
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(gif.add(frames[i], 5 + int(i), error)) << error;
    ASSERT_TRUE(gif.close(error)) << error;

    const Animation animation = readGif(out);
    ASSERT_EQ(animation.frames.size(), frames.size());
    EXPECT_EQ(animation.colours, 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(animation.delays[i], 5 + int(i));
        std::vector<std::uint8_t> expected;
        for (std::uint8_t index : frames[i])
            expected.insert(expected.end(), colours[index].begin(), colours[index].end());
        EXPECT_EQ(animation.frames[i].rgb, expected);
    }
}

platform::Image imageOf(const std::vector<tools::Rgb>& pixels, int repeat) {
    platform::Image image{int(pixels.size()) * repeat, 1, {}};
    for (const tools::Rgb& p : pixels) {
        for (int r = 0; r < repeat; ++r)
            image.rgb.insert(image.rgb.end(), p.begin(), p.end());
    }
    return image;
}

TEST(MedianCut, PaletteEntriesAndErrors) {
    std::vector<tools::Rgb> greys;
    for (int v = 0; v < 256; ++v)
        greys.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    struct Case {
        const char* what;
        std::vector<tools::Rgb> colours;
        int size;
        std::size_t entries;
        int largestError;
    };
    const Case cases[] = {
        {"fewer colours than entries: each its own",
         {{0, 0, 0}, {255, 204, 51}, {9, 9, 9}},
         8,
         3,
         0},
        {"one colour", {{7, 8, 9}}, 256, 1, 0},
        // Halving the widest range each time: 16 boxes of 16 greys, each entry its mean.
        {"256 greys in 16", greys, 16, 16, 8},
        {"256 greys in 256", greys, 256, 256, 0},
        {"two apart in one", {{0, 0, 0}, {0, 0, 200}}, 1, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::ColourCounts counts;
        counts.add(imageOf(c.colours, 1));
        const tools::Palette palette = tools::medianCut(counts, c.size);
        EXPECT_EQ(palette.colours.size(), c.entries);
        EXPECT_EQ(palette.largestError, c.largestError);
        for (const tools::Rgb& colour : c.colours) {
            const auto entry = palette.entryOf.find(tools::packRgb(colour.data()));
            ASSERT_NE(entry, palette.entryOf.end());
            const tools::Rgb& mapped = palette.colours[entry->second];
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::abs(mapped[k] - colour[k]), c.largestError);
        }
    }
}

// A box's entry is its mean rounded to the nearest level, a half upward: 100.5 gives 101.
TEST(MedianCut, AnEntryIsTheMeanRoundedHalfUp) {
    tools::ColourCounts counts;
    counts.add(imageOf({{0, 0, 0}, {0, 0, 201}}, 1));
    const tools::Palette palette = tools::medianCut(counts, 1);
    ASSERT_EQ(palette.colours.size(), 1u);
    EXPECT_EQ(palette.colours[0], (tools::Rgb{0, 0, 101}));
    EXPECT_EQ(palette.largestError, 101);
}

// The background's black, a thousand pixels, shares its box with a few dim pixels: the entry
// is their weighted mean, which stays black.
TEST(MedianCut, TheCommonestColourOfABoxKeepsItsValue) {
    tools::ColourCounts counts;
    counts.add(imageOf({{0, 0, 0}}, 1000));
    counts.add(imageOf({{2, 1, 0}, {3, 2, 0}}, 1));
    counts.add(imageOf({{255, 255, 255}}, 10));
    const tools::Palette palette = tools::medianCut(counts, 2);
    ASSERT_EQ(palette.colours.size(), 2u);
    EXPECT_EQ(palette.colours[palette.entryOf.at(0)], (tools::Rgb{0, 0, 0}));
    EXPECT_EQ(palette.colours[palette.entryOf.at(0xffffff)], (tools::Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace talvero
