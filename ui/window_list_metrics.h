#pragma once

#include "job/list_metrics.h"

#include <QFontMetricsF>

class QWidget;

// The list extent's measures in a window: text widths in the window's font and the twips
// per pixel of the screen the window is on.
class WindowListMetrics : public ListMetrics {
public:
    explicit WindowListMetrics(const QWidget& window);

    [[nodiscard]] double textWidthPixels(const QString& text) const override;
    [[nodiscard]] double twipsPerPixelX() const override;

private:
    const QWidget& m_window;
    QFontMetricsF m_metrics;  // of the window's font when made
};
