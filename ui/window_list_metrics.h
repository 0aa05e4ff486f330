#pragma once

#include "job/list_metrics.h"

#include <QFont>
#include <QFontMetricsF>

class QWidget;

// Text widths in a window's font and the twips per pixel of the screen the window is on.
class WindowListMetrics : public ListMetrics {
public:
    explicit WindowListMetrics(const QWidget& window);

    double textWidthPixels(const QString& text) const override;
    double twipsPerPixelX() const override;

    // 1440 divided by the screen's dots per inch along x (15 at 96 dpi).
    static double twipsPerPixelX(const QWidget& window);
    static double twipsPerPixelY(const QWidget& window);

private:
    const QWidget& m_window;
    QFontMetricsF m_metrics;  // of the window's font when made
};
