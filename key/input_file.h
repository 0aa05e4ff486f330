#pragma once

#include <QByteArray>

// The whole content of an input file (a key, a table) at `path` (bytes). Opened without
// blocking: a FIFO or device there is refused. Throws KeyError with the reason.
namespace InputFile {
QByteArray read(const QByteArray& path);
}
