#pragma once

class QWidget;

// The screen a window is on (else the primary screen), measured for layout in twips,
// 1440 to the inch. A missing screen or a dpi of 0 counts as 96 dpi.
namespace ScreenTwips {
double dotsPerInchX(const QWidget& window);
double dotsPerInchY(const QWidget& window);
// 1440 divided by the dots per inch: 15 at 96 dpi.
double twipsPerPixelX(const QWidget& window);
double twipsPerPixelY(const QWidget& window);
}  // namespace ScreenTwips
