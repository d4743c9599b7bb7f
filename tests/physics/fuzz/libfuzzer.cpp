// libFuzzer's entry to the differential fuzzer: the input's bytes are the choices a random
// world is made of, so that the fuzzer's mutations change the world's make-up and its coverage
// guides them. Worlds are kept small (at most 200 circles, a short run) so that an input takes
// milliseconds. A world in which the walks differ is printed and stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/physics/fuzz/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvero;
    ByteChoices choices(data, size);
    const RandomWorld world = makeRandomWorld(choices, 200, 2.0e6);
    const CaseReport report = compareWalks(world);
    if (!report.same) {
        std::printf("FAIL: %s\n%s", report.difference.c_str(), describe(world, 200).c_str());
        std::fflush(stdout);
        std::abort();
    }
    return 0;
}
