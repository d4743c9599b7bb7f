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

// The initial scene with `balls` balls and the container and the block widened by
// balls / 231, not heightened: a pile as deep as the initial scene's, as long as it takes.
// The block keeps its 21 rows (the last one short when they do not divide); walls keep their
// lean. With 231 balls it is exactly the initial scene.
void buildWideScene(int balls);

}  // namespace talvero
