/*
 * Builds a file out of sight and gives it its name only once its content is written. A caller runs
 * create(), write() and then keep(), which flushes the file, names and closes it, and last flushes
 * the folder; Flush::Later leaves both flushes out. An anonymous file has no name before keep()
 * and vanishes if closed without one, while a hidden one has its name in m_hidden until it is
 * renamed or removed. discard() drops an unfinished file, and create() runs it first.
 */
#include "platform/new_file.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/files_log.h"
#include "platform/fs_limits.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Links the anonymous file `fd` to `name` in `folder`; refuses a taken name.
int linkAnonymous(int fd, int folder, const char* name) noexcept
{
    // The link in /proc, followed through AT_SYMLINK_FOLLOW, lets linkat() reach a file that has
    // no name.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (retryEintr([&] { return ::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW); }) ==
        0)
        return 0;
    if (errno != ENOENT)
        return -1;
    // No /proc: the direct form, which needs the right to open any file by its handle.
    return retryEintr([&] { return ::linkat(fd, "", folder, name, AT_EMPTY_PATH); });
}

}  // namespace

// Makes a new name last through a crash. The folder is opened again because fsync() does not work
// on an O_PATH descriptor; a failure is not reported.
void flushFolder(int folder) noexcept
{
    const FileDescriptor dir(
        retryEintr([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (dir.get() >= 0)
        retryEintr([&] { return ::fsync(dir.get()); });
}

bool NewFile::create(Kind kind, mode_t mode) noexcept
{
    discard();
    m_kind = kind;
    if (kind == Kind::Anonymous) {
        m_fd = retryEintr(
            [&] { return ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
        return m_fd >= 0;
    }
    QByteArray name;
    m_fd = HiddenFiles::create(m_folder, m_use, mode, name);
    if (m_fd < 0)
        return false;
    m_hidden = name;
    return true;
}

// NOLINTNEXTLINE(readability-make-member-function-const): it writes the file the object holds
bool NewFile::write(QByteArrayView bytes) noexcept
{
    return writeAllAt(m_fd, bytes, 0);
}

bool NewFile::flushFile() noexcept
{
    if (m_flush == Flush::Later || retryEintr([&] { return ::fsync(m_fd); }) == 0)
        return true;
    if (!FsLimits::noFlush(errno))
        return false;
    FilesLog::fallback("nothing to flush: the file named unflushed", m_folder, errno);
    return true;
}

bool NewFile::name(const char* to, Naming naming, HiddenFiles::NamingWays& ways) noexcept
{
    if (m_kind == Kind::Anonymous) {
        // linkat() cannot replace an entry, so an anonymous file cannot be put over an existing
        // one.
        if (naming == Naming::Replace) {
            errno = EINVAL;
            return false;
        }
        return linkAnonymous(m_fd, m_folder, to) == 0;
    }
    const auto renameOver = [&] {
        return retryEintr([&] { return ::renameat(m_folder, m_hidden.constData(), m_folder, to); });
    };
    if (naming == Naming::Replace)
        return renameOver() == 0;
    if (HiddenFiles::nameNoReplace(m_folder, m_hidden.constData(), m_folder, to, ways) == 0)
        return true;
    // A file system that cannot refuse a taken name: the caller found the name free.
    if (naming != Naming::NoReplaceElsePlain || errno != EOPNOTSUPP)
        return false;
    // linkRefused is 0 where an earlier call had already cleared ways.link; errno, EOPNOTSUPP by
    // then, is logged instead.
    FilesLog::fallback("neither a rename that refuses a taken name nor hard links: a plain "
                       "rename to the name found free",
                       m_folder, ways.linkRefused != 0 ? ways.linkRefused : errno);
    return renameOver() == 0;
}

bool NewFile::keep(const char* to, Naming naming, HiddenFiles::NamingWays& ways) noexcept
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!flushFile()) {
        discard();
        return false;
    }
    if (m_kind == Kind::Hidden) {
        // Closed before it is named: a close that fails says the data may not be whole.
        const int fd = m_fd;
        // Given up before close(), so that discard() does not close the number a second time;
        // Linux frees it even when close() fails.
        m_fd = -1;
        if (::close(fd) != 0 || !name(to, naming, ways)) {
            discard();
            return false;
        }
        m_hidden.clear();
    } else {
        // An anonymous file must be named while open, as its last close frees it. Its device and
        // inode are noted first for the check below.
        struct stat made {};
        if (::fstat(m_fd, &made) != 0 || !name(to, naming, ways)) {
            discard();
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            // The data may not have reached the file: the name just given is taken back.
            const int err = errno;
            struct stat there {};
            // Only the file made here is removed: another may have taken the name since, and its
            // inode would differ.
            if (::fstatat(m_folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                there.st_dev == made.st_dev && there.st_ino == made.st_ino)
                retryEintr([&] { return ::unlinkat(m_folder, to, 0); });
            errno = err;
            return false;
        }
    }
    if (m_flush == Flush::Now)
        flushFolder(m_folder);
    return true;
}

bool NewFile::keep(const char* to, Naming naming) noexcept
{
    HiddenFiles::NamingWays ways;
    return keep(to, naming, ways);
}

void NewFile::discard() noexcept
{
    // Put back at the end, so that the caller sees why the file failed and not what the cleanup
    // did.
    const int err = errno;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_hidden.isEmpty())
        retryEintr([&] { return ::unlinkat(m_folder, m_hidden.constData(), 0); });
    m_hidden.clear();
    errno = err;
}
