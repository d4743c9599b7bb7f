#include "physics/step.h"

namespace talvero {

// Placeholder until the contact passes exist.
std::int32_t stepWorld() { return 0; }

}  // namespace talvero
