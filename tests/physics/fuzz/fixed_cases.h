// Worlds the fuzzer runs before its random ones, every time: small reproducers of faults it has
// found, kept so that they stay fixed.
#pragma once

#include <string>
#include <vector>

#include "testing/random_world.h"

namespace talvero {

struct FixedCase {
    std::string name;
    RandomWorld world;
};

std::vector<FixedCase> fixedCases();

}  // namespace talvero
