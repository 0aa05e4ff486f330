#pragma once

#include <cmath>

// Nearest whole number, an exact half to the even neighbour: nearbyint in the default
// rounding mode, which the program never changes.
inline double roundHalfEven(double value)
{
    return std::nearbyint(value);
}

// Twips to whole pixels at the screen's twips per pixel, rounded half to even: the main
// window's controls and the list extent.
inline int twipsToPixels(double twips, double twipsPerPixel)
{
    return static_cast<int>(roundHalfEven(twips / twipsPerPixel));
}

// Twips to whole pixels at the screen's dots per inch, twips * dpi / 1440 rounded half to
// even: the progress window. The same value as twipsToPixels(twips, 1440 / dpi), but where
// it is an exact half the two can round apart (120 twips at 78 dpi).
inline int twipsToPixelsAtDpi(double twips, double dotsPerInch)
{
    return static_cast<int>(roundHalfEven(twips * dotsPerInch / 1440.0));
}
