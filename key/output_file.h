#pragma once

#include <QByteArray>

// A file the key companion writes (--output): the bytes go into a hidden temporary file beside
// the name (".tallowick-<pid>-<random>.save"), flushed to disk, then renamed into place; an
// existing file is replaced only when `replace` is set, and never a folder, FIFO or device.
namespace OutputFile {
// Throws KeyError when `path` may not be written: it exists and `replace` is not set, or it is
// not a regular file or a link. Nothing is written.
void checkWritable(const QByteArray& path, bool replace);
// Writes the file. Throws KeyError with the reason; then no file has been made or changed.
void write(const QByteArray& path, const QByteArray& bytes, bool replace);
}  // namespace OutputFile
