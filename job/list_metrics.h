#pragma once

#include <QString>

// What the list extent rule needs of the window: text widths in its font and the
// screen's twips per pixel along x.
class ListMetrics {
public:
    virtual ~ListMetrics() = default;
    [[nodiscard]] virtual double textWidthPixels(const QString& text) const = 0;
    [[nodiscard]] virtual double twipsPerPixelX() const = 0;
};
