#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <sys/types.h>

// The hidden files the program makes in a user's folder while it works there:
// ".tallowick-<pid>-<random>.<use>", where <use> says what for ("part" for a copy being made,
// "save" for a file being saved). A file whose process is gone was left by a kill or a crash
// and is removed by the next sweep of its folder.
namespace HiddenFiles {

// A new name for `use`, with this process's id and 64 random bits.
QByteArray newName(QByteArrayView use);

// The process id in `name` when it is a hidden file name for `use`.
std::optional<pid_t> makerOf(QByteArrayView name, QByteArrayView use);

// Creates a new hidden file for `use` in the folder open at `folder` (O_PATH will do), opened
// for writing with `mode` (less the umask); it never follows a link nor opens a file that
// was there. Its name goes into `name`. Returns the descriptor, or -1 with errno set.
int create(int folder, QByteArrayView use, mode_t mode, QByteArray& name) noexcept;

// Removes, from the folder open at `folder`, the hidden regular files for `use` that belong
// to this user and whose process is gone. Returns how many were removed; a folder that cannot
// be read is left as it is.
int sweep(int folder, QByteArrayView use) noexcept;

}  // namespace HiddenFiles
