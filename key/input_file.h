#pragma once

#include <QByteArray>

#include <functional>

struct stat;

// The whole content of an input file (a key, a table) at `path` (bytes). Opened without
// blocking: a FIFO or device there is refused. `opened`, when given, gets the status of the file
// read (through any link). `checkSize`, when given, is called with the file's size before any
// read and again whenever more has been read than that; it throws to refuse the file. Throws
// KeyError with the reason.
namespace InputFile {
using SizeCheck = std::function<void(qint64)>;
QByteArray read(const QByteArray& path, struct stat* opened = nullptr,
                const SizeCheck& checkSize = {});
// The whole of standard input, to its end. Throws KeyError with the reason.
QByteArray readStandardInput();
}  // namespace InputFile
