/*
 * Measures text with the font the window had at construction, but looks up the twips per pixel on
 * each call.
 */
#include "ui/window_list_metrics.h"

#include "ui/screen_twips.h"

#include <QWidget>

WindowListMetrics::WindowListMetrics(const QWidget& window)
    : m_window(window), m_metrics(window.font(), &window)
{}

double WindowListMetrics::textWidthPixels(const QString& text) const
{
    return m_metrics.horizontalAdvance(text);
}

double WindowListMetrics::twipsPerPixelX() const
{
    return ScreenTwips::twipsPerPixelX(m_window);
}
