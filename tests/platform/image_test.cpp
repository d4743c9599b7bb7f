/*
 * Checks the PNG side of the platform layer from two directions. The embedded glow image is taken
 * apart chunk by chunk to pin its header and colour tags, then decoded and compared with a
 * gradient computed from a formula. Writing is tested by a round trip through a temporary
 * directory, with a small chunk reader looking at the raw bytes independently of the decoder. The
 * remaining cases make writing and decoding fail, and expect a message and, after a failed decode,
 * an untouched output image.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/image.h"
#include "render/glow_image.h"

namespace talvero {
namespace {

using platform::Image;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks of a PNG by type, each with its data.
std::multimap<std::string, std::vector<std::uint8_t>> chunks(std::span<const std::uint8_t> png) {
    // A multimap keeps repeated types apart, so a count of exactly one also rules out a duplicated
    // chunk.
    std::multimap<std::string, std::vector<std::uint8_t>> out;
    // Starts after the 8-byte signature. Each chunk costs 12 bytes besides its data: length, type
    // and checksum, 4 each. An IHDR with 13 data bytes therefore moves the position from 8 to 33.
    // The checksum is skipped, not verified.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        out.emplace(type,
                    std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length));
        at += 12 + length;
    }
    return out;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which then fails in the decoder.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GlowImage, IsAnSrgbTaggedRgbPngOfSixtyFourSquare) {
    const std::span<const std::uint8_t> png = glowImage;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Must come first and be fatal, since the comparison below reads as many bytes from the image
    // as the signature has.
    ASSERT_GT(png.size(), sizeof signature);
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    const auto found = chunks(png);
    ASSERT_EQ(found.count("IHDR"), 1u);
    const std::vector<std::uint8_t>& ihdr = found.find("IHDR")->second;
    EXPECT_EQ(bigEndian(&ihdr[0]), 64u);
    EXPECT_EQ(bigEndian(&ihdr[4]), 64u);
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 2);   // colour type RGB
    EXPECT_EQ(ihdr[12], 0);  // not interlaced
    ASSERT_EQ(found.count("sRGB"), 1u);
    EXPECT_EQ(found.find("sRGB")->second, std::vector<std::uint8_t>{0});  // perceptual
    ASSERT_EQ(found.count("gAMA"), 1u);
    // Gamma is stored times 100000, so this is 1 / 2.2.
    EXPECT_EQ(bigEndian(found.find("gAMA")->second.data()), 45455u);
    ASSERT_EQ(found.count("cHRM"), 1u);
    // White point and red, green, blue primaries of sRGB, in 100000ths.
    const std::uint32_t srgb[] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bigEndian(&found.find("cHRM")->second[4 * i]), srgb[i]) << i;
    }
}

// Decoding must ignore gAMA/sRGB/cHRM: every stored value comes out as the rule made it.
TEST(GlowImage, DecodesToTheRadialGradientUncorrected) {
    Image image;
    std::string error;
    ASSERT_TRUE(platform::decodePng(glowImage, image, error)) << error;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    ASSERT_EQ(image.rgb.size(), 64u * 64 * 3);
    const double peak[3] = {255, 204, 51};
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            // With 64 pixels a side the centre falls between pixels 31 and 32, hence 31.5. At (31,
            // 31) d is about 0.707, the factor 0.978, and the peaks 255, 204, 51 floor to 249,
            // 199, 49. In the corners d is about 44.5, beyond 32, so the factor is clamped to 0.
            const double d = std::sqrt((c - 31.5) * (c - 31.5) + (r - 31.5) * (r - 31.5));
            for (int k = 0; k < 3; ++k) {
                const int want = static_cast<int>(std::floor(peak[k] * std::max(0.0, 1 - d / 32)));
                ASSERT_EQ(image.rgb[(r * 64 + c) * 3 + k], want) << c << "," << r << " ch " << k;
            }
        }
    }
    // Fixed values worked out by hand, so that a mistake in the formula above cannot hide itself.
    const auto at = [&](int c, int r) {
        const std::uint8_t* p = &image.rgb[(r * 64 + c) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(31, 31), (std::vector<int>{249, 199, 49}));
    EXPECT_EQ(at(32, 32), (std::vector<int>{249, 199, 49}));
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(at(63, 63), (std::vector<int>{0, 0, 0}));
}

class PngFile : public testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(directory); }
    // The process id keeps test processes running at the same time out of each other's files. The
    // path is only named here; a test that needs the directory creates it.
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("talvero-png-" + std::to_string(::getpid()));
};

TEST_F(PngFile, WrittenImageDecodesToTheSameBytes) {
    std::filesystem::create_directories(directory);
    // Unequal sides expose swapped dimensions, and since 37 is odd the 63 bytes all differ even
    // after wrapping at 256, so any misplaced byte shows.
    Image image{7, 3, {}};
    for (int i = 0; i < 7 * 3 * 3; ++i)
        image.rgb.push_back(static_cast<std::uint8_t>(i * 37 + 1));
    const std::string path = (directory / "out.png").string();
    std::string error;
    ASSERT_TRUE(platform::writePng(path, image, error)) << error;
    const std::vector<std::uint8_t> bytes = readFile(path);
    Image back;
    ASSERT_TRUE(platform::decodePng(bytes, back, error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgb, image.rgb);
    EXPECT_EQ(chunks(bytes).count("sRGB"), 1u);
}

TEST_F(PngFile, WriteFailuresSayWhy) {
    std::string error;
    const Image image{1, 1, {1, 2, 3}};
    EXPECT_FALSE(platform::writePng((directory / "missing" / "out.png").string(), image, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    std::filesystem::create_directories(directory);
    error.clear();
    EXPECT_FALSE(platform::writePng(directory.string(), image, error));  // a directory
    EXPECT_FALSE(error.empty());

    error.clear();
    // Two by two pixels need 12 bytes and only 3 are given; the mismatch must be refused without
    // leaving a file behind.
    EXPECT_FALSE(
        platform::writePng((directory / "bad.png").string(), Image{2, 2, {1, 2, 3}}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(directory / "bad.png"));

#ifdef __linux__
    // This device opens normally but fails writes for lack of space, so the error arises only once
    // data is written out.
    if (std::filesystem::exists("/dev/full")) {
        error.clear();
        Image big = {256, 256, std::vector<std::uint8_t>(256 * 256 * 3)};
        for (std::size_t i = 0; i < big.rgb.size(); ++i)
            big.rgb[i] = std::uint8_t(i * 7919 >> 3);
        EXPECT_FALSE(platform::writePng("/dev/full", big, error));
        EXPECT_FALSE(error.empty());
    }
#endif
}

TEST(PngDecode, BrokenDataFailsAndLeavesTheImageAlone) {
    const std::vector<std::uint8_t> whole(glowImage.begin(), glowImage.end());
    const std::vector<std::uint8_t> cases[] = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'},
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + 8),
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
    };
    for (const std::vector<std::uint8_t>& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // Recognisable contents, to show that a failed decode has not altered them.
        Image image{1, 1, {9, 9, 9}};
        std::string error;
        EXPECT_FALSE(platform::decodePng(bytes, image, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{9, 9, 9}));
    }
}

}  // namespace
}  // namespace talvero
