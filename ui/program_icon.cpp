#include "ui/program_icon.h"

#include <QImageReader>
#include <QPixmap>

#include <array>

namespace {

QPixmap png(const QString& path)
{
    // Read as PNG alone: a reader that may guess the format asks every image plugin first.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int size : std::array {16, 22, 24, 48, 64, 128})
        icon.addPixmap(png(QStringLiteral(":/icons/tallowick-%1.png").arg(size)));
    icon.addPixmap(png(QStringLiteral(":/icons/tallowick-32.png")));
    return icon;
}
