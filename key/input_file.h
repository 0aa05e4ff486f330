#pragma once

#include <QByteArray>

struct stat;

// The whole content of an input file (a key, a table) at `path` (bytes). Opened without
// blocking: a FIFO or device there is refused. `opened`, when given, gets the status of the file
// read (through any link). Throws KeyError with the reason.
namespace InputFile {
QByteArray read(const QByteArray& path, struct stat* opened = nullptr);
}
