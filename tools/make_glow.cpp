// Writes the glow image: 64 × 64 RGB, a radial orange-yellow gradient on black. Each channel
// is ⌊k × max(0, 1 − d ÷ 32)⌋ with k = 255, 204, 51 for red, green, blue, where d is the
// distance from the pixel's centre to the image's centre (31.5, 31.5).
//
// d² is (m² + n²) ÷ 4 for odd m and n, never a square, so k × (1 − d ÷ 32) is never a whole
// number and double precision floors it without doubt.
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvero-make-glow OUTPUT.png\n");
        return 2;
    }
    constexpr int size = 64;
    constexpr double peak[3] = {255, 204, 51};
    talvero::platform::Image image{size, size, std::vector<std::uint8_t>(size * size * 3)};
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const double d = std::hypot(c - 31.5, r - 31.5);
            const double level = std::fmax(0.0, 1.0 - d / 32.0);
            for (int k = 0; k < 3; ++k) {
                image.rgb[(r * size + c) * 3 + k] =
                    static_cast<std::uint8_t>(std::floor(peak[k] * level));
            }
        }
    }
    std::string error;
    if (!talvero::platform::writePng(argv[1], image, error)) {
        std::fprintf(stderr, "talvero-make-glow: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
