#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The icons a file holds, as Qt reads them: every image of a multi-image file (.ico, .gif,
// .tiff...) is one icon; a single-image file (.png, .svg...) holds one.
namespace IconFile {
QList<QImage> icons(const QString& path);
// The icon at `index`; a null image when the file has no such icon.
QImage icon(const QString& path, int index);
}  // namespace IconFile
