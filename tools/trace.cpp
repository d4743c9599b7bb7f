// Prints the state of the simulated scene for checking runs against each other.
//
//   talvero-trace [OPTIONS] hashes N [EVERY]
//       "K HASH" for K = 0, EVERY, 2*EVERY, ... up to N: K steps taken, HASH the 64-bit FNV-1a
//       of the moving bodies in list order, 16 bytes each (x, y, vx, vy as little-endian
//       float32), as 16 hex digits.
//   talvero-trace [OPTIONS] dump K
//       after K steps, one line per moving body: INDEX XBITS YBITS VXBITS VYBITS X Y VX VY.
//
// Every NaN is hashed and printed as the one quiet NaN 7fc00000 (canonicalBits): the sign of a
// NaN differs between compilers and walks, and is no part of the result.
//
// --reference runs stepWorldReference instead of stepWorld; --threads T steps on T threads;
// --balls N takes the grown scene of N balls instead of the initial one, --wide the widened
// one. Output stops at the first write that fails (a full disk), with the reason on stderr and
// exit code 1.
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/command_line.h"
#include "common/scene.h"
#include "physics/arena.h"
#include "physics/bits.h"
#include "physics/body.h"
#include "physics/fast_step.h"
#include "physics/step.h"
#include "tools/binary_output.h"

namespace talvero {
namespace {

constexpr ToolText tool = {
    "talvero-trace", "[--reference] [--threads T] [--balls N [--wide]] (hashes N [EVERY] | dump K)",
    "Prints the state of the simulated scene, for checking runs against each other.\n"
    "\n"
    "  hashes N [EVERY]  'K HASH' for K = 0, EVERY, 2*EVERY, ... up to N (EVERY is 1 unless\n"
    "                    given): HASH is the 64-bit FNV-1a of every ball's x, y, vx and vy\n"
    "                    after K steps, as little-endian float32, in 16 hex digits\n"
    "  dump K            one line per ball after K steps: index, the four values' bits in\n"
    "                    hex, then the values in decimal\n"
    "                    (every NaN is hashed and shown as the one quiet NaN 7fc00000)\n"
    "  --reference       step with the plain all-pairs walk instead of the program's step\n"
    "  --threads T       step on T threads (1 to 64, 1 unless given); the results are the\n"
    "                    same bits for every T\n"
    "  --balls N         the scene with N balls (1 to 1000000), its container and block grown\n"
    "                    both ways to keep their shape; 231 is the initial scene\n"
    "  --wide            with --balls: the initial block repeated along a longer container,\n"
    "                    so that the pile is as deep as the initial scene's\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"};

constexpr std::uint64_t maxThreads = 64;
constexpr std::uint64_t maxBalls = 1000000;

// A whole decimal number without sign, spaces or trailing characters.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t value = 0;
    if (!parseWhole(text, value)) return std::nullopt;
    return value;
}

int badCount(const char* name, std::string_view text, const char* range) {
    return usageError(tool, std::string(name) + " wants a whole number of " + range + ", not '" +
                                shownArgument(text) + "'");
}

// The output so far did not reach its destination: say why and stop, so that nothing which is
// not a whole trace passes for one.
bool written(int printed) {
    if (printed >= 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", tool.name, std::strerror(errno));
    return false;
}

class Fnv1a {
  public:
    void addFloat(float value) {
        const std::uint32_t bits = canonicalBits(value);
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

bool dumpMovingBodies() {
    int index = 0;
    reset(movingBodies);
    while (const Body* body = advance(movingBodies)) {
        int printed = std::printf("%d", index++);
        for (float value : {body->x, body->y, body->vx, body->vy}) {
            if (printed >= 0) printed = std::printf(" %08" PRIx32, canonicalBits(value));
        }
        for (float value : {body->x, body->y, body->vx, body->vy}) {
            const auto canonical = bitCast<float>(canonicalBits(value));
            if (printed >= 0) printed = std::printf(" %.9g", static_cast<double>(canonical));
        }
        if (printed >= 0) printed = std::printf("\n");
        if (!written(printed)) return false;
    }
    return true;
}

int run(int argc, char** argv) {
    int next = 1;
    bool reference = false;
    bool wide = false;
    std::optional<std::uint64_t> threads;
    std::optional<std::uint64_t> balls;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string_view option = argv[next];
        if (option == "--help") return printHelp(tool);
        if (option == "--version") return printVersion(tool);
        if (option == "--reference" || option == "--wide") {
            bool& flag = option == "--reference" ? reference : wide;
            if (flag) return usageError(tool, std::string(option) + " is given twice");
            flag = true;
            continue;
        }
        if (option != "--threads" && option != "--balls") {
            return usageError(tool, "unknown argument '" + shownArgument(option) + "'");
        }
        std::optional<std::uint64_t>& value = option == "--threads" ? threads : balls;
        if (value) return usageError(tool, std::string(option) + " is given twice");
        if (++next >= argc) return usageError(tool, std::string(option) + " wants a value");
        value = parseCount(argv[next]);
        const std::uint64_t most = option == "--threads" ? maxThreads : maxBalls;
        if (!value || *value == 0 || *value > most) {
            return badCount(option == "--threads" ? "T" : "N", argv[next],
                            option == "--threads" ? "1 to 64" : "1 to 1000000");
        }
    }
    if (wide && !balls) return usageError(tool, "--wide wants --balls N");
    if (next >= argc) return usageError(tool, "the command is missing (hashes or dump)");
    const std::string_view command = argv[next++];
    const int operands = argc - next;

    std::optional<std::uint64_t> steps;
    std::optional<std::uint64_t> every = 1;
    if (command == "hashes") {
        if (operands != 1 && operands != 2) return usageError(tool, "hashes wants N [EVERY]");
        steps = parseCount(argv[next]);
        if (!steps) return badCount("N", argv[next], "0 or more");
        if (operands == 2) every = parseCount(argv[next + 1]);
        if (!every || *every == 0) return badCount("EVERY", argv[next + 1], "1 or more");
    } else if (command == "dump") {
        if (operands != 1) return usageError(tool, "dump wants K");
        steps = parseCount(argv[next]);
        if (!steps) return badCount("K", argv[next], "0 or more");
    } else {
        return usageError(tool, "unknown command '" + shownArgument(command) + "'");
    }

    Arena heap;
    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);
    worldParams = {};
    if (!balls) {
        buildInitialScene();
    } else if (wide) {
        buildWideScene(static_cast<int>(*balls));
    } else {
        buildGrownScene(static_cast<int>(*balls));
    }
    setStepThreads(static_cast<int>(threads.value_or(1)));
    const auto step = reference ? stepWorldReference : stepWorld;

    bool complete = true;
    if (command == "dump") {
        for (std::uint64_t k = 0; k < *steps; ++k)
            step();
        complete = dumpMovingBodies();
    } else {
        for (std::uint64_t k = 0;; ++k) {
            if (k % *every == 0) {
                const int printed =
                    std::printf("%" PRIu64 " %016" PRIx64 "\n", k, hashMovingBodies());
                if (!written(printed)) {
                    complete = false;
                    break;
                }
            }
            if (k == *steps) break;
            step();
        }
    }
    movingBodies = {};
    fixedBodies = {};
    // The last lines leave the buffer only now; a full disk may show here first.
    return complete && written(std::fflush(stdout)) ? 0 : 1;
}

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
    talvero::useBinaryStdout();
    return talvero::run(argc, argv);
}
