#include "desktop/shell/icon_file.h"

#include "desktop/file_by_bytes.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// Reads the images of the file, up to index `last` (all of them when last < 0).
QList<QImage> readImages(const QString& path, int last)
{
    QList<QImage> out;
    QFile file;
    if (!FileByBytes::isFile(path) || !FileByBytes::openForReading(file, path))
        return out;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const auto wanted = [&] { return last < 0 || out.size() <= last; };
    if (reader.supportsAnimation()) {
        // Frames come one after the other.
        while (wanted() && reader.canRead()) {
            QImage image = reader.read();
            if (image.isNull())
                break;
            out.append(image);
        }
        return out;
    }
    const int count = std::max(reader.imageCount(), 1);  // 0: the format cannot tell
    for (int i = 0; i < count && wanted(); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull())
            break;
        out.append(image);
    }
    return out;
}

}  // namespace

namespace IconFile {

QList<QImage> icons(const QString& path)
{
    return readImages(path, -1);
}

QImage icon(const QString& path, int index)
{
    if (index < 0)
        return {};
    const QList<QImage> images = readImages(path, index);
    return index < images.size() ? images.at(index) : QImage();
}

}  // namespace IconFile
