/*
 * Measures a window's screen per axis, in dots per inch and twips per pixel, and sets how scale
 * factors are rounded. Readings pass through orDefault before they are divided by, so a missing
 * screen cannot cause a division by zero.
 */
#include "ui/screen_twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kDefaultDpi = 96.0;

const QScreen* screenOf(const QWidget& window)
{
    const QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

double orDefault(double dpi)
{
    return dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace

double ScreenTwips::dotsPerInchX(const QWidget& window)
{
    const QScreen* screen = screenOf(window);
    return orDefault(screen ? screen->logicalDotsPerInchX() : 0.0);
}

double ScreenTwips::dotsPerInchY(const QWidget& window)
{
    const QScreen* screen = screenOf(window);
    return orDefault(screen ? screen->logicalDotsPerInchY() : 0.0);
}

double ScreenTwips::twipsPerPixelX(const QWidget& window)
{
    // At 120 dpi this gives 1440 / 120 = 12.
    return kTwipsPerInch / dotsPerInchX(window);
}

double ScreenTwips::twipsPerPixelY(const QWidget& window)
{
    return kTwipsPerInch / dotsPerInchY(window);
}

void ScreenTwips::useWholeScaleFactors()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}
