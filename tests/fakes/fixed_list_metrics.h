/*
 * Measures text without a font, so widths are predictable: with the defaults "abcd" is 4 * 7 = 28
 * pixels, which at 15 twips each is 420 twips.
 */
#pragma once

#include "job/list_metrics.h"

// Every character is `charWidth` pixels wide.
class FixedListMetrics : public ListMetrics {
public:
    explicit FixedListMetrics(double charWidth = 7.0, double twipsPerPixel = 15.0)
        : m_charWidth(charWidth), m_twipsPerPixel(twipsPerPixel)
    {}
    double textWidthPixels(const QString& text) const override { return text.size() * m_charWidth; }
    double twipsPerPixelX() const override { return m_twipsPerPixel; }

private:
    double m_charWidth;
    double m_twipsPerPixel;
};
