// Prints the state of the simulated scene for checking runs against each other.
//
//   talvero-trace [--reference] hashes N [EVERY]
//       "K HASH" for K = 0, EVERY, 2*EVERY, ... up to N: K steps taken, HASH the 64-bit FNV-1a
//       of the moving bodies in list order, 16 bytes each (x, y, vx, vy as little-endian
//       float32), as 16 hex digits.
//   talvero-trace [--reference] dump K
//       after K steps, one line per moving body: INDEX XBITS YBITS VXBITS VYBITS X Y VX VY.
//
// --reference runs stepWorldReference instead of stepWorld.
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/scene.h"
#include "physics/arena.h"
#include "physics/bits.h"
#include "physics/body.h"
#include "physics/step.h"

namespace talvero {
namespace {

constexpr int usageError = 2;

int usage() {
    std::fputs("usage: talvero-trace [--reference] (hashes N [EVERY] | dump K)\n", stderr);
    return usageError;
}

// A whole decimal number without sign, spaces or trailing characters.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

class Fnv1a {
  public:
    void addFloat(float value) {
        const auto bits = bitCast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            hash_ ^= (bits >> shift) & 0xffu;
            hash_ *= 0x100000001b3u;
        }
    }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

std::uint64_t hashMovingBodies() {
    Fnv1a hash;
    reset(movingBodies);
    while (const Body* body = advance(movingBodies)) {
        for (float value : {body->x, body->y, body->vx, body->vy})
            hash.addFloat(value);
    }
    return hash.value();
}

void dumpMovingBodies() {
    int index = 0;
    reset(movingBodies);
    while (const Body* body = advance(movingBodies)) {
        std::printf("%d", index++);
        for (float value : {body->x, body->y, body->vx, body->vy}) {
            std::printf(" %08" PRIx32, bitCast<std::uint32_t>(value));
        }
        for (float value : {body->x, body->y, body->vx, body->vy}) {
            std::printf(" %.9g", static_cast<double>(value));
        }
        std::printf("\n");
    }
}

int run(int argc, char** argv) {
    int next = 1;
    bool reference = false;
    if (next < argc && std::string_view{argv[next]} == "--reference") {
        reference = true;
        ++next;
    }
    if (next >= argc) return usage();
    const std::string_view command = argv[next++];
    const int operands = argc - next;

    std::optional<std::uint64_t> steps;
    std::optional<std::uint64_t> every = 1;
    if (command == "hashes" && (operands == 1 || operands == 2)) {
        steps = parseCount(argv[next]);
        if (operands == 2) every = parseCount(argv[next + 1]);
        if (!steps || !every || *every == 0) return usage();
    } else if (command == "dump" && operands == 1) {
        steps = parseCount(argv[next]);
        if (!steps) return usage();
    } else {
        return usage();
    }

    Arena heap;
    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);
    worldParams = {};
    buildInitialScene();
    const auto step = reference ? stepWorldReference : stepWorld;

    if (command == "dump") {
        for (std::uint64_t k = 0; k < *steps; ++k)
            step();
        dumpMovingBodies();
    } else {
        for (std::uint64_t k = 0;; ++k) {
            if (k % *every == 0) std::printf("%" PRIu64 " %016" PRIx64 "\n", k, hashMovingBodies());
            if (k == *steps) break;
            step();
        }
    }
    movingBodies = {};
    fixedBodies = {};
    // A failed write (a full disk, a closed pipe) must not pass for a complete trace.
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return written ? 0 : 1;
}

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
    return talvero::run(argc, argv);
}
