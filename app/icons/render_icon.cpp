// Renders the scalable icon into square PNG files, one per size; with --two-colour, in black
// and white on a transparent ground, as a window's small icon of two colours is drawn. With
// --raw, the pixels themselves instead: premultiplied R, G, B, A bytes, row after row, which
// a program builds in and shows without decoding.
// Usage: render_icon [--raw] [--two-colour] icon.svg out-folder size...
//        (writes out-folder/<size>.png, or out-folder/<size>-two-colour.png; .rgba with --raw)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage rendered(QSvgRenderer& svg, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Covered pixels black where the picture is dark (the die, the picture on the sheet) or at
// its outline, white where it is light (the sheets); the rest transparent. The outlines,
// thinner than a pixel at small sizes, are drawn anew.
QImage inTwoColours(const QImage& colour)
{
    const int side = colour.width();
    QImage image = colour;
    const auto covered = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < side && y < side && qAlpha(colour.pixel(x, y)) >= 128;
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool edge = !covered(x - 1, y) || !covered(x + 1, y) || !covered(x, y - 1) ||
                !covered(x, y + 1);
            image.setPixel(x, y,
                           !covered(x, y)                                ? qRgba(0, 0, 0, 0)
                               : edge || qGray(colour.pixel(x, y)) < 170 ? qRgb(0, 0, 0)
                                                                         : qRgb(255, 255, 255));
        }
    }
    return image;
}

bool savedRaw(const QImage& image, const QString& file)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        out.write(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()) ==
        pixels.sizeInBytes() &&
        out.flush();
}

}  // namespace

int main(int argc, char* argv[])
{
    bool raw = false;
    bool twoColour = false;
    for (; argc > 1; --argc, ++argv) {
        if (QByteArray(argv[1]) == "--raw")
            raw = true;
        else if (QByteArray(argv[1]) == "--two-colour")
            twoColour = true;
        else
            break;
    }
    if (argc < 4) {
        std::fputs("usage: render_icon [--raw] [--two-colour] icon.svg out-folder size...\n",
                   stderr);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0 || side > 4096) {
            std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image = rendered(svg, side);
        if (twoColour)
            image = inTwoColours(image);
        const QString file = out.filePath(QString::number(side) +
                                          (twoColour ? QStringLiteral("-two-colour") : QString()) +
                                          (raw ? QStringLiteral(".rgba") : QStringLiteral(".png")));
        if (raw ? !savedRaw(image, file) : !image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
