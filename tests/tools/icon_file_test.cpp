// The .ico container: the directory's sizes and offsets, the bitmap rows bottom-up in BGRA with
// the AND mask of the fully transparent pixels, and the large picture as a PNG.
#include "tools/icon_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvero::tools {
namespace {

// Little-endian: the bytes 00 01 read as 256. The caller has to make sure that at + 1 is inside
// the buffer.
unsigned read16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return unsigned(b[at]) | unsigned(b[at + 1]) << 8;
}

std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return read16(b, at) | std::uint32_t(read16(b, at + 2)) << 16;
}

// A picture that tells its rows and columns apart: red counts columns, green rows; the
// top-left pixel is fully transparent, the one right of it half.
IconPicture pattern(int size) {
    IconPicture picture{size, std::vector<std::uint8_t>(std::size_t(size) * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = &picture.rgba[(std::size_t(y) * size + x) * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 200;
            p[3] = 255;
        }
    }
    // Bytes 3 and 7 are the alphas of the first two pixels; their colours stay, so a writer that
    // clears hidden colour is caught.
    picture.rgba[3] = 0;
    picture.rgba[7] = 128;
    return picture;
}

TEST(IconFileTest, DirectoryThenBitmapsAndAPng) {
    // Sizes up to 128 are expected as bitmaps and 256 as a PNG, so both forms are covered, and 16
    // and 48 need different mask padding.
    const std::vector<IconPicture> pictures = {pattern(16), pattern(48), pattern(256)};
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(encodeIconFile(pictures, file, error)) << error;

    ASSERT_GE(file.size(), 6u + 3 * 16);
    EXPECT_EQ(read16(file, 0), 0u);
    EXPECT_EQ(read16(file, 2), 1u) << "not an icon";
    ASSERT_EQ(read16(file, 4), 3u);
    // The first picture starts at 54, right after the directory. The 16-pixel one takes 40 + 1024
    // + 64 = 1128 bytes, so the next starts at 1182.
    std::uint32_t expectedOffset = 6 + 3 * 16;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int size = pictures[i].size;
        // The directory has one byte for each side, so 256 is stored as 0.
        EXPECT_EQ(file[entry], size & 0xFF) << "width of picture " << i;
        EXPECT_EQ(file[entry + 1], size & 0xFF) << "height of picture " << i;
        EXPECT_EQ(read16(file, entry + 6), 32u);
        const std::uint32_t length = read32(file, entry + 8);
        const std::uint32_t offset = read32(file, entry + 12);
        EXPECT_EQ(offset, expectedOffset) << "picture " << i << " not right after the one before";
        // Has to hold before the copy below, which would otherwise read past the end of the file's
        // bytes.
        ASSERT_LE(std::size_t(offset) + length, file.size());
        expectedOffset = offset + length;
        const std::vector<std::uint8_t> body(file.begin() + offset, file.begin() + offset + length);
        if (size <= 128) {
            ASSERT_EQ(read32(body, 0), 40u) << "no BITMAPINFOHEADER";
            EXPECT_EQ(read32(body, 4), std::uint32_t(size));
            EXPECT_EQ(read32(body, 8), std::uint32_t(2 * size)) << "colour and mask";
            // Mask rows hold one bit per pixel, padded to 4 bytes: 48 pixels take 6 bytes and fill
            // 8, 16 take 2 and fill 4.
            const std::size_t maskStride = std::size_t(size + 31) / 32 * 4;
            ASSERT_EQ(body.size(), 40 + std::size_t(size) * size * 4 + maskStride * size);
            // The last row stored is the top row; within a row, blue, green, red, alpha.
            const std::size_t topLeft = 40 + std::size_t(size - 1) * size * 4;
            EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + topLeft, body.begin() + topLeft + 8),
                      (std::vector<std::uint8_t>{200, 0, 0, 0, 200, 0, 1, 128}));
            // The first stored row is the bottom one, so its last pixel ends at 40 + size × 4.
            const std::size_t bottomRight = 40 + std::size_t(size) * 4 - 4;
            EXPECT_EQ(body[bottomRight + 1], size - 1) << "green is the row";
            EXPECT_EQ(body[bottomRight + 2], size - 1) << "red is the column";
            // Only the fully transparent pixel is masked: the top row's mask is stored last.
            const std::size_t topMask = body.size() - maskStride;
            // The high bit is the leftmost pixel; 0xC0 would mean that the half-transparent
            // neighbour had been masked too.
            EXPECT_EQ(body[topMask], 0x80);
            for (std::size_t m = 40 + std::size_t(size) * size * 4; m < body.size(); ++m) {
                if (m != topMask) {
                    EXPECT_EQ(body[m], 0) << "mask byte " << m;
                }
            }
        } else {
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_memory(&png, body.data(), body.size()))
                << "not a PNG: " << png.message;
            // libpng fills in the image's own format while reading the header, so the wanted one
            // is set after that and before PNG_IMAGE_SIZE, which works from it.
            png.format = PNG_FORMAT_RGBA;
            std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
            ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr));
            EXPECT_EQ(png.width, 256u);
            EXPECT_TRUE(rgba == pictures[i].rgba) << "the PNG holds other pixels";
        }
    }
}

TEST(IconFileTest, RefusesWhatAnIconCannotHold) {
    // Starts with contents, so that a failed call that clears or partly writes its output shows at
    // the end.
    std::vector<std::uint8_t> file = {1, 2, 3};
    std::string error;
    const IconPicture tooLarge = pattern(257);
    // Three bytes a pixel instead of four: 768 where 16 × 16 needs 1024.
    const IconPicture shortOfPixels{16, std::vector<std::uint8_t>(16 * 16 * 3)};
    for (const IconPicture& bad : {tooLarge, shortOfPixels, IconPicture{}}) {
        EXPECT_FALSE(encodeIconFile({&bad, 1}, file, error)) << bad.size;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(file, (std::vector<std::uint8_t>{1, 2, 3})) << "changed on failure";
}

}  // namespace
}  // namespace talvero::tools
