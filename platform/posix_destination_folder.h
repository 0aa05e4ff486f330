#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_system.h"

#include <QByteArray>

#include <atomic>
#include <sys/types.h>

// A destination folder held open by its descriptor; every copy is made relative to it.
//
// A copy is written into an anonymous file in the folder (O_TMPFILE) and linked to its name
// only when it is complete; linking refuses a taken name. Where the file system has no
// anonymous files, the copy is written under a hidden temporary name and then linked (or
// renamed without replacing) to its name, and the temporary name removed. A kill at any point
// leaves nothing under the name, and with anonymous files nothing at all.
//
// Holes of sparse sources are kept, the file system's clone is tried first, permission bits
// and modification time are kept, and a source that changed while it was copied (size,
// modification or change time) fails its copy. A copy fails, too, once the folder's path no
// longer names the folder that was opened: nothing is ever written through a folder swapped
// or replaced by a link.
//
// No mutable state is shared between copies but a few one-way "not supported here" flags,
// so copyInto may run on several threads at once.
class PosixDestinationFolder : public DestinationFolder {
public:
    enum class NewFiles { Anonymous, HiddenName };

    // Opens the folder at `path` (its bytes). Throws SysError when it cannot be opened.
    explicit PosixDestinationFolder(const QByteArray& path,
                                    NewFiles newFiles = NewFiles::Anonymous);

    bool copyInto(const QString& existing, const QString& name) noexcept override;

    // The copy itself, on bytes: the regular file `existing` to the plain name `name`.
    bool copyBytes(const QByteArray& existing, const QByteArray& name) noexcept;

private:
    bool stillAtPath() const noexcept;
    int createAnonymous() noexcept;
    int createHidden(QByteArray& tempName) noexcept;
    bool linkAnonymous(int fd, const QByteArray& name) noexcept;
    bool linkHidden(const QByteArray& tempName, const QByteArray& name) noexcept;
    bool copyContent(int src, int dst, const struct stat& st) noexcept;

    FileDescriptor m_folder;
    const QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::atomic<bool> m_anonymous;
    std::atomic<bool> m_clone {true};
    std::atomic<bool> m_kernelCopy {true};
};
