/*
 * Packs square RGBA pictures into the bytes of a Windows .ico file. encodeIconFile checks and
 * encodes each picture first, through bitmap or png depending on its size, because the directory
 * at the front must state every body's length and offset. It then writes header, directory and
 * bodies in the same order.
 */
#include "tools/icon_file.h"

#include <png.h>

namespace talvero::tools {

namespace {

constexpr int largestBitmap = 128;

// Low byte first, as the format wants: 0x0102 becomes 02 01.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// BITMAPINFOHEADER, the colour rows bottom-up in blue, green, red, alpha order, then the AND mask:
// one bit a pixel, set where the picture is fully transparent, rows padded to 32 bits. The
// header's height counts both, as icons have it.
std::vector<std::uint8_t> bitmap(const IconPicture& picture) {
    const int n = picture.size;
    // Bytes in a mask row, rounded up to whole 32-bit words: 24 pixels take 4 bytes, 48 take 8.
    const int maskStride = (n + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, std::uint32_t(n));
    put32(out, std::uint32_t(2 * n));
    put16(out, 1);   // planes
    put16(out, 32);  // bits a pixel
    put32(out, 0);   // uncompressed
    // Colour and mask bytes without the header: for 16 pixels, 1024 + 64 = 1088.
    put32(out, std::uint32_t(n * n * 4 + maskStride * n));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);  // resolution and palette: none
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; ++x) {
            const std::uint8_t* p = &picture.rgba[(std::size_t(y) * n + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(maskStride), 0);
        for (int x = 0; x < n; ++x) {
            if (picture.rgba[(std::size_t(y) * n + x) * 4 + 3] == 0)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool png(const IconPicture& picture, std::vector<std::uint8_t>& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.size);
    image.height = png_uint_32(picture.size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call does the writing. The
    // row stride of 0 means rows packed without gaps.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    // Trims to the length the second call reports.
    out.resize(size);
    return true;
}

}  // namespace

bool encodeIconFile(std::span<const IconPicture> pictures, std::vector<std::uint8_t>& file,
                    std::string& error) {
    // Runs parallel to pictures: bodies[i] is the encoding of pictures[i], which the directory
    // loop relies on.
    std::vector<std::vector<std::uint8_t>> bodies;
    for (const IconPicture& picture : pictures) {
        // The range is tested before the product, so a negative size never reaches the
        // multiplication.
        if (picture.size < 1 || picture.size > 256 ||
            picture.rgba.size() != std::size_t(picture.size) * picture.size * 4) {
            error = "an icon picture must be square, from 1 to 256 pixels, in RGBA";
            return false;
        }
        if (picture.size <= largestBitmap) {
            bodies.push_back(bitmap(picture));
        } else if (!png(picture, bodies.emplace_back(), error)) {
            return false;
        }
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, unsigned(pictures.size()));
    // The first body follows the 6-byte header and 16 bytes per entry. Six pictures put it at 102;
    // if it is a 16-pixel bitmap of 1128 bytes, the second starts at 1230.
    std::uint32_t offset = std::uint32_t(6 + 16 * pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // 0 stands for 256.
        out.push_back(std::uint8_t(pictures[i].size & 0xFF));
        out.push_back(std::uint8_t(pictures[i].size & 0xFF));
        out.push_back(0);  // no palette
        out.push_back(0);  // reserved
        put16(out, 1);     // planes
        put16(out, 32);    // bits a pixel
        put32(out, std::uint32_t(bodies[i].size()));
        put32(out, offset);
        offset += std::uint32_t(bodies[i].size());
    }
    for (const std::vector<std::uint8_t>& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    // Handed over only at the end, so a failure leaves the caller's file as it was.
    file = std::move(out);
    return true;
}

}  // namespace talvero::tools
