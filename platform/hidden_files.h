#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <sys/types.h>
#include <utility>

// The hidden files the program makes in a user's folder while it works there:
// ".tallowick-<pid>-<random>.<use>", where <use> says what for ("part" for a copy being made,
// "save" for a file being saved). A file whose process is gone was left by a kill or a crash
// and is removed by the next sweep of its folder.
namespace HiddenFiles {

// The uses: a copy being made, a file being saved.
inline constexpr QByteArrayView kPartUse = "part";
inline constexpr QByteArrayView kSaveUse = "save";

// A new name for `use`, with this process's id and 64 random bits.
QByteArray newName(QByteArrayView use);

// The process id in `name` when it is a hidden file name for `use`.
std::optional<pid_t> makerOf(QByteArrayView name, QByteArrayView use);

// Creates a new hidden file for `use` in the folder open at `folder` (O_PATH will do), opened
// for writing with `mode` (less the umask); it never follows a link nor opens a file that
// was there. Its name goes into `name`. Returns the descriptor, or -1 with errno set.
int create(int folder, QByteArrayView use, mode_t mode, QByteArray& name) noexcept;

// The ways a file system may have of giving a file a name without replacing what is there:
// a rename that refuses a taken name (RENAME_NOREPLACE), and a hard link, the file's first
// name then removed.
struct NamingWays {
    bool rename = true;
    bool link = true;
    // The errno that told a way missing, where this call found it so; 0 otherwise.
    int renameRefused = 0;
    int linkRefused = 0;
};

// Gives the file `from` in the folder open at `fromDir` the name `to` in `toDir`, never
// replacing an entry there, by the first of `ways` the file system turns out to have; those
// it has not are cleared in `ways`, with the errno that told it. Returns 0, or -1 with errno set:
// EEXIST where the name is taken, EOPNOTSUPP where no way is left.
int nameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                  NamingWays& ways) noexcept;
int nameNoReplace(int fromDir, const char* from, int toDir, const char* to) noexcept;

// Whether the process `pid` still runs; one of another user does too. A number that no
// process can have (0, below, beyond a process id's range) names none.
bool processRunning(qint64 pid) noexcept;

// Removes, from the folder open at `folder`, the hidden regular files for `use` that belong
// to this user and whose process is gone. Returns how many were removed; a folder that cannot
// be read is left as it is.
int sweep(int folder, QByteArrayView use) noexcept;

}  // namespace HiddenFiles
