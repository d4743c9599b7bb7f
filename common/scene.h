// The fixed initial scene: the simulation parameters, 231 balls at rest and six walls.
#pragma once

namespace talvero {

// Writes worldParams, then creates the balls into movingBodies and the walls into fixedBodies.
// Both lists must exist and be empty.
void buildInitialScene();

}  // namespace talvero
