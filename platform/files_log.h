#pragma once

#include <QLoggingCategory>

// The log of the file system's quiet fallbacks, category "tallowick.files": what a folder's
// file system lacked and what was done instead, one line each. Off unless the logging rules
// turn it on (QT_LOGGING_RULES="tallowick.files.debug=true"); its lines go where the
// toolkit's messages go (standard error), never to a file of the program's. Safe from any
// thread; errno stays as it was.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

namespace FilesLog {

// A line for the fallback `what` (what the file system lacks, and what is done instead) taken
// in the folder (or for the file) open at `fd` (O_PATH will do), for the errno `err` that told
// it (0: no errno told it): "/FOLDER: WHAT (Operation not supported, EOPNOTSUPP)", the folder
// by the path the system gives it now.
void fallback(const char* what, int fd, int err) noexcept;

}  // namespace FilesLog
