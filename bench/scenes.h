// Scenes for the benchmarks: the initial scene grown to any number of balls, and snapshots of
// the moving bodies to run a phase of a scene again and again.
#pragma once

#include <memory_resource>
#include <vector>

#include "physics/body.h"

namespace talvero {

// The initial scene with `balls` balls of radius 7 at the same spacing, and the container and
// the block scaled by sqrt(balls / 231): the same density of balls, the same shape of pile.
// With 231 balls it is exactly the initial scene. Both lists must exist and be empty.
void buildScaledScene(int balls);

// The world of one benchmark: its own heap and both global lists on it, released together.
class BenchWorld {
  public:
    BenchWorld();
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

  private:
    std::pmr::monotonic_buffer_resource heap_{4096};
};

// The moving bodies' records, in list order.
std::vector<Body> captureMoving();
// Writes records taken by captureMoving back into the same list.
void restoreMoving(const std::vector<Body>& bodies);

}  // namespace talvero
