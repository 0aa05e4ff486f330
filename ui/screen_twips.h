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

// Called before the application is made: the toolkit then scales windows by whole factors
// only, and a screen of another dpi gets its own pixels per twip instead (120 dpi is laid out
// at 120 dpi and drawn 1:1, 144 dpi at 72 dpi and drawn 2:1), so no control's edge falls
// between two pixels, where a sibling or a scroll bar would paint over it.
void useWholeScaleFactors();
}  // namespace ScreenTwips
