#include "ui/window_font.h"

QFont windowFont()
{
    QFont font(QStringLiteral("Times New Roman"), 12);
    font.setWeight(QFont::Normal);
    return font;
}
