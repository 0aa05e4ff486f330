#include "platform/posix_destination_folder.h"

#include "platform/path_bytes.h"
#include "platform/sys_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Anything that says "this file system cannot do that", as opposed to a real failure.
bool notSupported(int err)
{
    return err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS || err == EINVAL || err == ENOTTY ||
        err == EXDEV || err == EPERM || err == EBADF;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source as it was when its copy began, and as it is now, name the same content.
bool unchanged(const struct stat& before, const struct stat& now)
{
    return before.st_size == now.st_size && sameTime(before.st_mtim, now.st_mtim) &&
        sameTime(before.st_ctim, now.st_ctim);
}

bool writeAll(int fd, const char* data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Copies [from, from + length) with reads and writes; false when the source ends early.
bool readWriteRange(int src, int dst, off_t from, off_t length)
{
    static thread_local char buffer[256 * 1024];
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length, sizeof buffer));
        const ssize_t n = ::pread(src, buffer, want, from);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;  // shorter than it was: the source changed
        if (!writeAll(dst, buffer, static_cast<size_t>(n), from))
            return false;
        from += n;
        length -= n;
    }
    return true;
}

// Copies [from, from + length) in the kernel; `kernelCopy` is cleared where it cannot.
bool copyRange(int src, int dst, off_t from, off_t length, std::atomic<bool>& kernelCopy)
{
    off_t in = from, out = from;
    while (length > 0 && kernelCopy.load(std::memory_order_relaxed)) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(length, off_t(1) << 30));
        const ssize_t n = ::copy_file_range(src, &in, dst, &out, chunk, 0);
        if (n > 0) {
            length -= n;
            continue;
        }
        if (n == 0)
            return false;  // shorter than it was: the source changed
        if (errno == EINTR)
            continue;
        if (!notSupported(errno) || in != from)
            return false;
        if (errno != EXDEV)  // EXDEV is about this source only
            kernelCopy.store(false, std::memory_order_relaxed);
        break;
    }
    return length == 0 || readWriteRange(src, dst, in, length);
}

// A name of the folder itself: one plain component.
bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
        !name.contains('\0');
}

std::atomic<unsigned> g_tempCounter {0};

}  // namespace

PosixDestinationFolder::PosixDestinationFolder(const QByteArray& path, NewFiles newFiles)
    : m_folder(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      m_path(path),
      m_anonymous(newFiles == NewFiles::Anonymous)
{
    if (m_folder.get() < 0)
        throw SysError::fromErrno(errno);
    struct stat st;
    if (::fstat(m_folder.get(), &st) != 0)
        throw SysError::fromErrno(errno);
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

bool PosixDestinationFolder::copyInto(const QString& existing, const QString& name) noexcept
{
    try {
        if (existing.isEmpty() || existing.contains(QChar(0)))
            return false;
        const std::optional<QByteArray> from = PathBytes::encode(existing);
        const std::optional<QByteArray> to = PathBytes::encode(name);
        return from && to && copyBytes(*from, *to);
    } catch (...) {
        return false;
    }
}

bool PosixDestinationFolder::stillAtPath() const noexcept
{
    struct stat st;
    return ::stat(m_path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_device &&
        st.st_ino == m_inode;
}

int PosixDestinationFolder::createAnonymous() noexcept
{
    const int fd = ::openat(m_folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        m_anonymous.store(false, std::memory_order_relaxed);
    return fd;
}

int PosixDestinationFolder::createHidden(QByteArray& tempName) noexcept
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, ".tallowick-%ld-%u.part",
                      static_cast<long>(::getpid()),
                      g_tempCounter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::openat(m_folder.get(), buffer,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            tempName = buffer;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool PosixDestinationFolder::linkAnonymous(int fd, const QByteArray& name) noexcept
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, m_folder.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // No /proc: the direct form, which needs the right to open any file by its handle.
    return ::linkat(fd, "", m_folder.get(), name.constData(), AT_EMPTY_PATH) == 0;
}

bool PosixDestinationFolder::linkHidden(const QByteArray& tempName, const QByteArray& name) noexcept
{
    const int folder = m_folder.get();
    if (::linkat(folder, tempName.constData(), folder, name.constData(), 0) == 0) {
        ::unlinkat(folder, tempName.constData(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: a rename that refuses a taken name, never a plain one.
    return ::renameat2(folder, tempName.constData(), folder, name.constData(), RENAME_NOREPLACE) ==
        0;
}

bool PosixDestinationFolder::copyContent(int src, int dst, const struct stat& st) noexcept
{
    if (m_clone.load(std::memory_order_relaxed)) {
        if (::ioctl(dst, FICLONE, src) == 0)
            return true;
        if (!notSupported(errno))
            return false;
        if (errno != EXDEV)  // EXDEV is about this source only
            m_clone.store(false, std::memory_order_relaxed);
    }
    const off_t size = st.st_size;
    // A file with as many blocks as bytes has no holes worth looking for.
    if (static_cast<off_t>(st.st_blocks) * 512 >= size)
        return copyRange(src, dst, 0, size, m_kernelCopy);
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(src, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // nothing but a hole up to the end
            if (errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            data = at;  // holes not reported here: the rest is data
        }
        if (data >= size)
            break;
        off_t hole = ::lseek(src, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!copyRange(src, dst, data, hole - data, m_kernelCopy))
            return false;
        at = hole;
    }
    return ::ftruncate(dst, size) == 0;
}

bool PosixDestinationFolder::copyBytes(const QByteArray& existing, const QByteArray& name) noexcept
{
    if (!plainName(name) || existing.isEmpty() || existing.contains('\0'))
        return false;

    // Look before opening: opening a device or a FIFO can block or have effects of its own.
    struct stat st;
    if (::stat(existing.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FileDescriptor src(::open(existing.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int flags = ::fcntl(src.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(src.get(), F_SETFL, flags & ~O_NONBLOCK);

    QByteArray tempName;
    bool anonymous = m_anonymous.load(std::memory_order_relaxed);
    int made = anonymous ? createAnonymous() : -1;
    if (made < 0 && anonymous && !m_anonymous.load(std::memory_order_relaxed))
        anonymous = false;  // this file system has none: the hidden name from now on
    if (!anonymous)
        made = createHidden(tempName);
    FileDescriptor dst(made);
    if (dst.get() < 0)
        return false;

    bool ok = copyContent(src.get(), dst.get(), st);
    ok = ok && ::fchmod(dst.get(), st.st_mode & 07777) == 0;
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(dst.get(), times) == 0;
    }
    struct stat now;
    ok = ok && ::fstat(src.get(), &now) == 0 && unchanged(st, now);
    ok = ok && stillAtPath();
    if (anonymous) {
        struct stat copy;
        ok = ok && ::fstat(dst.get(), &copy) == 0 && linkAnonymous(dst.get(), name);
        if (!dst.close() && ok) {
            // The data may not have reached the file: take back the name just given, if it
            // still names this copy.
            struct stat linked;
            if (::fstatat(m_folder.get(), name.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
                linked.st_dev == copy.st_dev && linked.st_ino == copy.st_ino)
                ::unlinkat(m_folder.get(), name.constData(), 0);
            ok = false;
        }
        return ok;
    }
    ok = dst.close() && ok;
    ok = ok && linkHidden(tempName, name);
    if (!ok)
        ::unlinkat(m_folder.get(), tempName.constData(), 0);
    return ok;
}
