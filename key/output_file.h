#pragma once

#include <QByteArray>

// A file the key companion writes (--output), through FileWriter: a new file beside the name,
// flushed to disk, then named; an existing file is replaced only when `replace` is set, as an
// open for output would write it (the same file, its old content whole until the new one is
// on disk), and never a folder, FIFO or device, nor another user's file in a shared folder.
namespace OutputFile {
// Throws KeyError when `path` may not be written: it exists and `replace` is not set, or it is
// not a regular file or a link. Nothing is written.
void checkWritable(const QByteArray& path, bool replace);
// Writes the file. Throws KeyError with the reason; then no file has been made, and an
// existing one holds its old content.
void write(const QByteArray& path, const QByteArray& bytes, bool replace);
}  // namespace OutputFile
