// A fresh, empty world for one test: both global lists on an arena of the test's own, the
// parameters zeroed. Everything goes with the arena when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "testing/world.h"

namespace talvero {

class WorldTest : public ::testing::Test {
  protected:
    ScopedWorld world;
    Arena& heap = world.heap;
};

}  // namespace talvero
