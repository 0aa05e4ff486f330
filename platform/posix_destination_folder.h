#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_system.h"

class NewFile;

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <atomic>
#include <ctime>
#include <memory>
#include <sys/types.h>

// What the searches found that concerns the sources of copies: each folder they listed, as
// it was then, and the paths that were links to regular files.
struct ListedSources {
    struct Folder {
        dev_t device = 0;
        ino_t inode = 0;
    };
    // Keyed by the folder's path as the listed paths begin, up to and with the separator.
    QHash<QByteArray, Folder> folders;
    QSet<QByteArray> links;
};

// A destination folder held open by its descriptor; every copy is made relative to it.
//
// A copy is written into an anonymous file in the folder (O_TMPFILE) and linked to its name
// only when it is complete; linking refuses a taken name. Where the file system has no
// anonymous files, or cannot link them, the copy is written under a hidden name of its own
// (HiddenFiles, "part") and then linked, or renamed without replacing, to its name. A kill
// then leaves the hidden file, which the next sweep of the folder removes; never anything
// under the name. Where the file system has neither hard links nor a rename that refuses a
// taken name, the copy is made under its name directly, created only where nothing is there,
// and removed again when it fails.
//
// The copy gets the source's permission bits (never setuid, setgid or sticky; a file system
// that keeps no permission bits still gets the copy) and the time the folder was opened as its
// access and modification time: one time for all copies of a run, since the time each copy was
// made would give back the order the copies were made in. Holes of sparse sources are kept and
// the file system's clone is tried first. A source that changed
// while it was copied (size, modification or change time) fails its copy. A source that is a
// link is followed only when it was listed as one, and a source in a listed folder is read only
// while that folder's path still names the folder listed (`listed`). A copy fails, too, once the
// folder's path no longer names the folder that was opened: nothing is ever written through a
// folder swapped or replaced by a link. Interrupted calls are made again.
//
// No mutable state is shared between copies but a few one-way "not supported here" flags,
// so copyInto may run on several threads at once. The copy that clears a flag logs the
// fallback (FilesLog): one line for a folder, however many copies take it.
class PosixDestinationFolder : public DestinationFolder {
public:
    enum class NewFiles { Anonymous, HiddenName };

    // Opens the folder at `path` (its bytes). Throws SysError when it cannot be opened.
    explicit PosixDestinationFolder(const QByteArray& path, NewFiles newFiles = NewFiles::Anonymous,
                                    std::shared_ptr<const ListedSources> listed = {});

    bool copyInto(const QString& existing, const QString& name) noexcept override;
    bool flush() noexcept override;
    [[nodiscard]] bool leadsInto(const QString& existing) const noexcept override;

    // The copy itself, on bytes: the regular file `existing` to the plain name `name`.
    bool copyBytes(const QByteArray& existing, const QByteArray& name) noexcept;

    // Removes the hidden files that copies killed in this folder left; returns how many.
    int sweepLeftovers() noexcept;
    // Readies the flush: the file system reports its write errors from here on.
    void openForFlush() noexcept;

private:
    // How a copy gets its name: from an anonymous file, from a hidden name, or made under
    // its name.
    enum class Way { Anonymous, Hidden, Direct };
    // What one try came to; AnotherWay: this file system cannot do it so, try the next way.
    enum class Outcome { Copied, Failed, AnotherWay };

    [[nodiscard]] Way way() const noexcept;
    Outcome copyAs(Way how, int src, const struct stat& st, const QByteArray& name) noexcept;
    bool finishCopy(int src, int dst, const struct stat& st) noexcept;
    [[nodiscard]] bool setOrNotKept(int result, std::atomic<bool>& kept, const char* what) noexcept;
    [[nodiscard]] bool stillAtPath() const noexcept;
    Outcome keepCopy(NewFile& copy, const QByteArray& name) noexcept;
    bool copyContent(int src, int dst, const struct stat& st) noexcept;
    int openSource(const QByteArray& existing, struct stat& st) const noexcept;

    FileDescriptor m_folder;
    FileDescriptor m_flushable;  // the folder opened for reading, for syncfs
    const QByteArray m_path;
    const std::shared_ptr<const ListedSources> m_listed;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_madeAt {};  // every copy's access and modification time
    std::atomic<bool> m_anonymous;
    std::atomic<bool> m_hardLinks {true};
    std::atomic<bool> m_noReplace {true};
    std::atomic<bool> m_clone {true};
    std::atomic<bool> m_kernelCopy {true};
    // Whether the file system kept the copies' permission bits and times so far.
    std::atomic<bool> m_modesKept {true};
    std::atomic<bool> m_timesKept {true};
};
