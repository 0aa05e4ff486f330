#include "ui/window_list_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr double kTwipsPerInch = 1440.0;

const QScreen* screenOf(const QWidget& window)
{
    const QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

WindowListMetrics::WindowListMetrics(const QWidget& window)
    : m_window(window), m_metrics(window.font(), &window)
{}

double WindowListMetrics::textWidthPixels(const QString& text) const
{
    return m_metrics.horizontalAdvance(text);
}

double WindowListMetrics::twipsPerPixelX() const
{
    return twipsPerPixelX(m_window);
}

double WindowListMetrics::twipsPerPixelX(const QWidget& window)
{
    const QScreen* screen = screenOf(window);
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

double WindowListMetrics::twipsPerPixelY(const QWidget& window)
{
    const QScreen* screen = screenOf(window);
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}
