#include "physics/fast/overlap_limits.h"

#include <cmath>
#include <limits>

namespace talvero::fast {

float overlapLimit(float radiusSum) {
    if (!(radiusSum > 0.0f)) return -1.0f;
    // The square is within an ulp or two of the limit (or overflows to infinity, or underflows
    // to 0): a few steps down to a float whose root is below the sum, then up while the next
    // float's root still is.
    float s = radiusSum * radiusSum;
    while (s > 0.0f && !(std::sqrt(s) < radiusSum))
        s = std::nextafter(s, 0.0f);
    for (;;) {
        const float up = std::nextafter(s, std::numeric_limits<float>::infinity());
        if (!(std::sqrt(up) < radiusSum)) return s;
        s = up;
    }
}

}  // namespace talvero::fast
