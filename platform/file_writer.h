#pragma once

#include <QByteArray>
#include <QList>

#include <exception>
#include <optional>
#include <sys/types.h>

// Writes a whole file as opening it for output would write it, and safely: what such an open
// refuses is refused, a new file is made with the mode such an open gives, and an existing one
// gets the new content and stays the same file (its links, owner, mode, extended attributes).
//
// The new content goes into a new file beside the name (NewFile), flushed, and named: a new
// name without replacing anything, an existing file by a rename over it where a new file can
// be all the old one was. Where it cannot (hard links, an owner or attributes a new file cannot
// have, a folder that takes no new file or no rename over a file, a mount point), the file is
// written in place; its old content is first kept, flushed, in a copy beside it
// ("<name>.tallowick-backup") or, where its folder takes none, in the user's state folder
// (backupFolder()), put back on any failure, and removed on success. A copy left by a write in
// place that was cut short (a kill, a crash) stays until the user moves it, and the next write
// of that file is refused, naming it.
//
// A link at the name is followed only as the kernel's rule for links in shared folders would
// follow it, and a file in a shared folder (sticky, writable by all) that is owned neither by
// this user nor by the folder's owner is never written, as the kernel's rule for such files
// says, whatever the kernel's own setting. A folder, FIFO, device or socket at the name is
// refused and never opened for writing. Paths are bytes.
namespace FileWriter {

// Why a file was not written.
struct Refusal : std::exception {
    enum class Why {
        Failed,  // a call failed: `error`
        NotRegular,  // a folder, FIFO, device or socket at the name (`mode`)
        OthersLink,  // another user's link in a shared folder
        OthersFile,  // another user's file in a shared folder
        AmongCopies,  // the file would lie in, or below, the folder notInside[`index`]
        BackupLeft,  // an earlier write in place was cut short; its copy is at `path`
        Unreadable,  // must be written in place, but cannot be read to keep its content first
        NotRestored,  // failed in place (`error`); the old content is kept at `path`
        Exists,  // Options::newOnly and the name is taken
    };

    Refusal(Why w, int err = 0) : why(w), error(err) {}
    [[nodiscard]] const char* what() const noexcept override { return "the file was not written"; }

    Why why;
    int error = 0;  // errno
    mode_t mode = 0;
    qsizetype index = -1;
    QByteArray path;
};

struct Options {
    // Files never written, compared as files (the same file, another spelling or hard link of
    // it, or the same name in the same folder for a file still to be made): write() then
    // returns the index of the first one named.
    QList<QByteArray> keep;
    // Folders the file may lie neither in nor below (compared as folders).
    QList<QByteArray> notInside;
    // A name that is taken is refused.
    bool newOnly = false;
};

// Writes `bytes` as the whole content of the file at `path`. Returns the index of the entry of
// `options.keep` that names it, and writes nothing then. Throws Refusal; the file then holds
// its old content whole (or, for NotRestored, a copy of it is at Refusal::path).
std::optional<qsizetype> write(const QByteArray& path, const QByteArray& bytes,
                               const Options& options = {});

// The user's folder for copies that cannot go beside their file: $XDG_STATE_HOME/tallowick,
// or ~/.local/state/tallowick.
QByteArray backupFolder();

// Where the copy of the old content of the file at `path`, left by a write in place that was
// cut short, is now, if there is one.
std::optional<QByteArray> leftBackup(const QByteArray& path);

}  // namespace FileWriter
