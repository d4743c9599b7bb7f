// Writes the program's icon at SIZE × SIZE pixels: a black tile with rounded corners, on it the
// container's walls as white lines and a pile of balls with a few still falling, each ball the
// glow image scaled and added on, as the program draws them.
//
//   talvero-make-icon SIZE OUTPUT.png
//   talvero-make-icon ico OUTPUT.ico
//
// The second form writes a Windows icon file holding every size Windows asks for: 16, 24, 32 and
// 48 pixels for lists and title bars, 64 and 256 for larger views (tools/icon_file.h).
//
// The picture is laid out on a unit square and sampled 4 × 4 times per pixel, so every size is
// the same drawing.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/image.h"
#include "render/glow_image.h"
#include "tools/icon_file.h"

namespace {

using Colour = std::array<double, 3>;

struct Point {
    double x, y;
};

// The walls: a left wall, a short slope, the floor, a long slope up and the right wall, open at
// the top, like the scene's container.
constexpr Point walls[] = {{0.16, 0.20}, {0.16, 0.60}, {0.27, 0.80},
                           {0.55, 0.80}, {0.84, 0.62}, {0.84, 0.20}};
constexpr double ballRadius = 0.032;
// The scene's glow is 40 pixels across for a ball of radius 7.
constexpr double glowSize = ballRadius * 40.0 / 7.0;
constexpr double cornerRadius = 0.17;

std::vector<Point> balls() {
    std::vector<Point> centres = {{0.46, 0.18}, {0.62, 0.30}, {0.35, 0.40}};
    // A hexagonal pile on the floor and up the long slope, each row shifted by a radius,
    // narrowing to the top.
    const double rowHeight = ballRadius * std::sqrt(3.0);
    for (int row = 0; row < 5; ++row) {
        const double y = 0.80 - ballRadius - row * rowHeight;
        const double left = 0.27 + ballRadius + row * 0.04;
        const double slope = 0.55 + (0.80 - y) / 0.18 * 0.29 - ballRadius * 1.4;
        const double right = std::min(slope, 0.86 - row * 0.07);
        for (double x = left + (row % 2) * ballRadius; x <= right; x += 2 * ballRadius)
            centres.push_back({x, y});
    }
    return centres;
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t =
        std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool insideTile(Point p) {
    const double cx = std::clamp(p.x, cornerRadius, 1 - cornerRadius);
    const double cy = std::clamp(p.y, cornerRadius, 1 - cornerRadius);
    return std::hypot(p.x - cx, p.y - cy) <= cornerRadius;
}

// The glow image at (u, v) in texels, bilinear, black outside.
Colour sampleGlow(const talvero::platform::Image& glow, double u, double v) {
    Colour sum{};
    const double fu = u - 0.5, fv = v - 0.5;
    const int u0 = int(std::floor(fu)), v0 = int(std::floor(fv));
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int tu = u0 + i, tv = v0 + j;
            if (tu < 0 || tv < 0 || tu >= glow.width || tv >= glow.height) continue;
            const double weight = (i ? fu - u0 : 1 - (fu - u0)) * (j ? fv - v0 : 1 - (fv - v0));
            const std::uint8_t* texel = &glow.rgb[(std::size_t(tv) * glow.width + tu) * 3];
            for (int c = 0; c < 3; ++c)
                sum[c] += weight * texel[c];
        }
    }
    return sum;
}

// The picture at size × size pixels, straight RGBA, rows top-down.
std::vector<std::uint8_t> drawIcon(const talvero::platform::Image& glow, int size) {
    const std::vector<Point> centres = balls();
    const double lineHalfWidth = std::max(0.5, size / 128.0) / size;
    constexpr int samples = 4;
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour colour{};
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const Point p{(x + (sx + 0.5) / samples) / size,
                                  (y + (sy + 0.5) / samples) / size};
                    if (!insideTile(p)) continue;
                    ++covered;
                    Colour sample{};
                    for (std::size_t w = 0; w + 1 < std::size(walls); ++w) {
                        if (distanceToSegment(p, walls[w], walls[w + 1]) <= lineHalfWidth)
                            sample = {255, 255, 255};
                    }
                    for (const Point& c : centres) {
                        const double u = ((p.x - c.x) / glowSize + 0.5) * glow.width;
                        const double v = ((p.y - c.y) / glowSize + 0.5) * glow.height;
                        if (u < 0 || v < 0 || u >= glow.width || v >= glow.height) continue;
                        const Colour added = sampleGlow(glow, u, v);
                        for (int k = 0; k < 3; ++k)
                            sample[k] = std::min(255.0, sample[k] + added[k]);
                    }
                    for (int k = 0; k < 3; ++k)
                        colour[k] += sample[k];
                }
            }
            std::uint8_t* out = &rgba[(std::size_t(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = covered ? std::uint8_t(std::lround(colour[k] / covered)) : 0;
            out[3] = std::uint8_t(std::lround(255.0 * covered / (samples * samples)));
        }
    }
    return rgba;
}

// Every size Windows asks for, smallest first.
constexpr int windowsSizes[] = {16, 24, 32, 48, 64, 256};

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const bool ico = argc == 3 && std::string_view(argv[1]) == "ico";
    int size = 0;
    if (argc != 3 || (!ico && (!talvero::parseWhole(std::string_view(argv[1]), size) || size < 16 ||
                               size > 1024))) {
        std::fprintf(stderr,
                     "usage: talvero-make-icon SIZE OUTPUT.png (SIZE from 16 to 1024)\n"
                     "       talvero-make-icon ico OUTPUT.ico\n");
        return 2;
    }
    talvero::platform::Image glow;
    std::string error;
    if (!talvero::platform::decodePng(talvero::glowImage, glow, error)) {
        std::fprintf(stderr, "talvero-make-icon: %s\n", error.c_str());
        return 1;
    }
    if (ico) {
        std::vector<talvero::tools::IconPicture> pictures;
        for (const int each : windowsSizes)
            pictures.push_back({each, drawIcon(glow, each)});
        std::vector<std::uint8_t> file;
        if (!talvero::tools::encodeIconFile(pictures, file, error)) {
            std::fprintf(stderr, "talvero-make-icon: %s\n", error.c_str());
            return 1;
        }
        if (!writeFile(argv[2], file)) {
            std::fprintf(stderr, "talvero-make-icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const std::vector<std::uint8_t> rgba = drawIcon(glow, size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "talvero-make-icon: cannot write %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
