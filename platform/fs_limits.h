#pragma once

#include <cerrno>

// What a file system may lack, each asked of the errno a call answered. A file system that
// says so (FAT, exFAT, network and FUSE file systems, read-only mounts) is worked around by
// the callers, which log the way they take (FilesLog); any other errno is a real failure.
namespace FsLimits {

// link() and linkat(): no hard links.
inline bool noHardLinks(int err) noexcept
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
}

// renameat2() with RENAME_NOREPLACE: no rename that refuses a taken name.
inline bool noRenameNoReplace(int err) noexcept
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// open() with O_TMPFILE: no anonymous files.
inline bool noAnonymousFiles(int err) noexcept
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// fsync(): nothing to flush (a pipe, a file system that keeps nothing to flush).
inline bool noFlush(int err) noexcept
{
    return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP;
}

// fchmod(), fchown() and futimens(): permission bits, owners or times not kept (FAT).
inline bool notKept(int err) noexcept
{
    return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP;
}

// Creating a file in a folder: the folder takes no new file, though a file in it may be
// written.
inline bool noNewFile(int err) noexcept
{
    return err == EACCES || err == EPERM || err == EROFS;
}

// Renaming a new file over an existing one, where opening the existing one for output works:
// a mount point (EBUSY), an append-only folder (EPERM), another file system (EXDEV).
inline bool noReplacingRename(int err) noexcept
{
    return err == EBUSY || err == EPERM || err == EXDEV;
}

// fallocate(): no room set aside ahead of the writes.
inline bool noPreallocation(int err) noexcept
{
    return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// lseek() with SEEK_DATA: holes not reported (the whole file reads as data).
inline bool noHoleReports(int err) noexcept
{
    return err == EINVAL || err == EOPNOTSUPP;
}

// FICLONE and copy_file_range(): no copy inside the kernel for this pair of files.
inline bool noKernelCopy(int err) noexcept
{
    return err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS || err == EINVAL || err == ENOTTY ||
        err == EXDEV || err == EPERM || err == EBADF;
}

}  // namespace FsLimits
