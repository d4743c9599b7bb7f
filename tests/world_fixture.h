// A fresh, empty world for one test: both global lists on a heap of the test's own, the
// parameters zeroed. Everything goes with the heap when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory_resource>

#include "physics/body.h"

namespace talvero {

class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        movingBodies = createBodyList(heap);
        fixedBodies = createBodyList(heap);
        worldParams = {};
    }
    ~WorldTest() override {
        movingBodies = {};
        fixedBodies = {};
    }

    std::pmr::monotonic_buffer_resource heap{4096};
};

}  // namespace talvero
