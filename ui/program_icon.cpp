#include "ui/program_icon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

#include <array>

namespace {

// A square of premultiplied R, G, B, A bytes built into the program; null where it is missing
// or not of that size.
QPixmap pixels(int side)
{
    const QResource resource(QStringLiteral(":/icons/tallowick-%1.rgba").arg(side));
    const qsizetype row = qsizetype(side) * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() != row * side)
        return {};
    return QPixmap::fromImage(
        QImage(resource.data(), side, side, row, QImage::Format_RGBA8888_Premultiplied));
}

}  // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int side : std::array {16, 22, 24, 48, 64, 128, 32})
        icon.addPixmap(pixels(side));
    return icon;
}
