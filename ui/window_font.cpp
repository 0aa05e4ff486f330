#include "ui/window_font.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

// The captions of the main window, and their width in Times New Roman in ems: the fonts that
// stand in for it with its widths, Liberation Serif and Nimbus Roman, give 20.98 and 21.04.
const QString kCaptions = QStringLiteral("Новое расширение Запустить Сохранить Создать");
constexpr double kCaptionsEms = 21.05;

}  // namespace

QFont windowFont()
{
    QFont font(QStringLiteral("Times New Roman"), 12);
    font.setWeight(QFont::Normal);
    // Where no font of Times New Roman's widths is installed, a wider serif stands in (DejaVu
    // Serif) and would cut the captions: it is narrowed to those widths.
    const double target = kCaptionsEms * QFontMetricsF(font).fontDpi() * font.pointSizeF() / 72;
    for (int stretch = 100; stretch > 50;) {
        const double width = QFontMetricsF(font).horizontalAdvance(kCaptions);
        if (width <= target)
            break;
        stretch = std::min(stretch - 1, static_cast<int>(stretch * target / width));
        font.setStretch(stretch);
    }
    return font;
}
