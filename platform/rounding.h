#pragma once

#include <cmath>

// Nearest whole number, an exact half to the even neighbour: nearbyint in the default
// rounding mode, which the program never changes.
inline double roundHalfEven(double value)
{
    return std::nearbyint(value);
}
