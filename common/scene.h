// The fixed initial scene: the simulation parameters, 231 balls at rest and six walls; and the
// same scene with more balls, for checking and measuring the step on larger worlds.
#pragma once

namespace talvero {

// Writes worldParams, then creates the balls into movingBodies and the walls into fixedBodies.
// Both lists must exist and be empty.
void buildInitialScene();

// The initial scene with `balls` balls of radius 7 at the same spacing, and the container and
// the block scaled by sqrt(balls / 231) both ways: the same density of balls, the same shape
// of pile, a deeper one. With 231 balls it is exactly the initial scene. Both lists must exist
// and be empty.
void buildGrownScene(int balls);

// The initial scene widened, not heightened, for `balls` balls: the initial block repeated
// every 970 pixels leftwards, its balls made row by row across all the blocks (the last row
// short when they do not fill it), and the container's floor made longer by as much, out of
// pieces no longer than the initial floor, with the ramp and the right wall moved along. Each
// block lands as the initial one does, and the pile is as deep as the initial scene's and stays
// in its container. With 231 balls it is exactly the initial scene.
void buildWideScene(int balls);

}  // namespace talvero
