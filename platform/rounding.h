#pragma once

#include <cmath>

// Nearest whole number, an exact half to the even neighbour: nearbyint in the default
// rounding mode, which the program never changes.
inline double roundHalfEven(double value)
{
    return std::nearbyint(value);
}

// Twips to whole pixels at the screen's twips per pixel, rounded half to even.
inline int twipsToPixels(double twips, double twipsPerPixel)
{
    return static_cast<int>(roundHalfEven(twips / twipsPerPixel));
}
