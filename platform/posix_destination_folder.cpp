#include "platform/posix_destination_folder.h"

#include "platform/eintr.h"
#include "platform/files_log.h"
#include "platform/fs_limits.h"
#include "platform/hidden_files.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"
#include "platform/write_all.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` from `folder` if it still names the file `copy`, and nothing else.
void takeBack(int folder, const QByteArray& name, const struct stat& copy)
{
    struct stat there;
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(there, copy))
        retryEintr([&] { return ::unlinkat(folder, name.constData(), 0); });
}

// Copies [from, from + length) with reads and writes; false when the source ends early.
bool readWriteRange(int src, int dst, off_t from, off_t length)
{
    static thread_local char buffer[256 * 1024];
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length, sizeof buffer));
        const ssize_t n = retryEintr([&] { return ::pread(src, buffer, want, from); });
        if (n < 0)
            return false;
        if (n == 0)
            return false;  // shorter than it was: the source changed
        if (!writeAllAt(dst, QByteArrayView(buffer, n), from))
            return false;
        from += n;
        length -= n;
    }
    return true;
}

// Copies [from, from + length) in the kernel; `kernelCopy` is cleared where it cannot.
bool copyRange(int src, int dst, off_t from, off_t length, std::atomic<bool>& kernelCopy)
{
    off_t in = from;
    off_t out = from;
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
        if (!FsLimits::noKernelCopy(errno) || in != from)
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

}  // namespace

PosixDestinationFolder::PosixDestinationFolder(const QByteArray& path, NewFiles newFiles,
                                               std::shared_ptr<const ListedSources> listed)
    : m_folder(
          retryEintr([&] { return ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); })),
      m_path(path),
      m_listed(std::move(listed)),
      m_anonymous(newFiles == NewFiles::Anonymous)
{
    if (m_folder.get() < 0)
        throw SysError::fromErrno(errno);
    struct stat st;
    if (::fstat(m_folder.get(), &st) != 0)
        throw SysError::fromErrno(errno);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    ::clock_gettime(CLOCK_REALTIME, &m_madeAt);
}

void PosixDestinationFolder::openForFlush() noexcept
{
    // Opened before the copies, so that the flush reports every write error since.
    m_flushable.reset(retryEintr(
        [&] { return ::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (m_flushable.get() < 0)
        FilesLog::fallback("the folder cannot be read: the copies flushed with every file system, "
                           "lost writes not told",
                           m_folder.get(), errno);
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

bool PosixDestinationFolder::leadsInto(const QString& existing) const noexcept
{
    constexpr int kMostLinks = 40;  // as many as the kernel follows
    try {
        const std::optional<QByteArray> encoded = PathBytes::encode(existing);
        if (!encoded || encoded->isEmpty() || encoded->contains('\0'))
            return false;
        QByteArray path = *encoded;
        std::array<char, PATH_MAX> target {};
        for (int hop = 0; hop <= kMostLinks; ++hop) {
            const QByteArray folder = PathBytes::folderPart(path);
            struct stat st {};
            if (retryEintr([&] { return ::stat(folder.constData(), &st); }) == 0 &&
                st.st_dev == m_device && st.st_ino == m_inode)
                return true;
            const ssize_t length = retryEintr(
                [&] { return ::readlink(path.constData(), target.data(), target.size()); });
            if (length < 0)
                return false;  // not a link, or nothing there: the path ends outside
            if (static_cast<size_t>(length) >= target.size())
                return true;
            const QByteArray next(target.data(), length);
            path = next.startsWith('/') ? next : folder + '/' + next;
        }
    } catch (...) {
        // Out of memory: cannot be told.
    }
    return true;
}

int PosixDestinationFolder::sweepLeftovers() noexcept
{
    return HiddenFiles::sweep(m_folder.get(), HiddenFiles::kPartUse);
}

bool PosixDestinationFolder::flush() noexcept
{
    if (m_flushable.get() < 0) {
        // A folder that cannot be opened for reading (search and write only) has no handle
        // for its own file system: every file system is flushed, which reports no error.
        ::sync();
        return true;
    }
    return retryEintr([&] { return ::syncfs(m_flushable.get()); }) == 0;
}

bool PosixDestinationFolder::stillAtPath() const noexcept
{
    struct stat st;
    return ::stat(m_path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_device &&
        st.st_ino == m_inode;
}

PosixDestinationFolder::Way PosixDestinationFolder::way() const noexcept
{
    if (m_anonymous.load(std::memory_order_relaxed))
        return Way::Anonymous;
    if (m_hardLinks.load(std::memory_order_relaxed) || m_noReplace.load(std::memory_order_relaxed))
        return Way::Hidden;
    return Way::Direct;
}

// Keeps `copy` under `name`, never replacing what is there, by the first way of naming the
// file system has; the ways found missing are remembered for the copies after it.
PosixDestinationFolder::Outcome PosixDestinationFolder::keepCopy(NewFile& copy,
                                                                 const QByteArray& name) noexcept
{
    HiddenFiles::NamingWays ways {m_noReplace.load(std::memory_order_relaxed),
                                  m_hardLinks.load(std::memory_order_relaxed)};
    const bool named = copy.keep(name.constData(), NewFile::Naming::NoReplace, ways);
    if (copy.kind() == NewFile::Kind::Anonymous) {
        if (named)
            return Outcome::Copied;
        if (!FsLimits::noHardLinks(errno))
            return Outcome::Failed;
        if (m_anonymous.exchange(false, std::memory_order_relaxed))
            FilesLog::fallback("no hard links for anonymous files: copies made under hidden names",
                               m_folder.get(), errno);
        return Outcome::AnotherWay;
    }
    // A way found missing is logged by the one copy that clears it.
    if (ways.renameRefused != 0 && m_noReplace.exchange(false, std::memory_order_relaxed))
        FilesLog::fallback(ways.link ? "no rename that refuses a taken name (RENAME_NOREPLACE): "
                                       "copies named by a hard link"
                                     : "no rename that refuses a taken name (RENAME_NOREPLACE)",
                           m_folder.get(), ways.renameRefused);
    if (ways.linkRefused != 0 && m_hardLinks.exchange(false, std::memory_order_relaxed))
        FilesLog::fallback(ways.rename ? "no hard links"
                                       : "no hard links: copies made under their names, "
                                         "removed again on failure",
                           m_folder.get(), ways.linkRefused);
    if (named)
        return Outcome::Copied;
    // EEXIST among the failures: the name is taken.
    return ways.rename || ways.link ? Outcome::Failed : Outcome::AnotherWay;
}

bool PosixDestinationFolder::copyContent(int src, int dst, const struct stat& st) noexcept
{
    if (m_clone.load(std::memory_order_relaxed)) {
        if (retryEintr([&] { return ::ioctl(dst, FICLONE, src); }) == 0)
            return true;
        if (!FsLimits::noKernelCopy(errno))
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
            if (!FsLimits::noHoleReports(errno))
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
    return retryEintr([&] { return ::ftruncate(dst, size); }) == 0;
}

// A call setting the copy's permission bits or times answered `result`: true when they were set
// or the file system keeps none (FAT keeps no permission bits), which a copy can do without;
// `kept` is cleared, and the fallback logged, at the folder's first such answer.
bool PosixDestinationFolder::setOrNotKept(int result, std::atomic<bool>& kept,
                                          const char* what) noexcept
{
    if (result == 0)
        return true;
    if (!FsLimits::notKept(errno))
        return false;
    if (kept.exchange(false, std::memory_order_relaxed))
        FilesLog::fallback(what, m_folder.get(), errno);
    return true;
}

// The content, permission bits and the run's time into `dst`, then the checks that the source
// stayed as it was and the folder is still at its path.
bool PosixDestinationFolder::finishCopy(int src, int dst, const struct stat& st) noexcept
{
    if (!copyContent(src, dst, st))
        return false;
    // The permission bits only: a copy never carries setuid, setgid or sticky. A file system
    // that keeps no permission bits (FAT) still gets the copy.
    if (!setOrNotKept(retryEintr([&] { return ::fchmod(dst, st.st_mode & 0777); }), m_modesKept,
                      "no permission bits: copies keep the mode they were made with"))
        return false;
    const struct timespec times[2] = {m_madeAt, m_madeAt};
    if (!setOrNotKept(retryEintr([&] { return ::futimens(dst, times); }), m_timesKept,
                      "no times set: copies keep the time of their own making"))
        return false;
    struct stat now;
    return ::fstat(src, &now) == 0 && unchanged(st, now) && stillAtPath();
}

PosixDestinationFolder::Outcome PosixDestinationFolder::copyAs(Way how, int src,
                                                               const struct stat& st,
                                                               const QByteArray& name) noexcept
{
    const int folder = m_folder.get();
    if (how != Way::Direct) {
        // Never a plain rename: a way that cannot refuse a taken name is no way here.
        NewFile copy(folder, HiddenFiles::kPartUse, NewFile::Flush::Later);
        const bool anonymous = how == Way::Anonymous;
        if (!copy.create(anonymous ? NewFile::Kind::Anonymous : NewFile::Kind::Hidden, 0600)) {
            if (!anonymous || !FsLimits::noAnonymousFiles(errno))
                return Outcome::Failed;
            if (m_anonymous.exchange(false, std::memory_order_relaxed))
                FilesLog::fallback("no anonymous files (O_TMPFILE): copies made under hidden names",
                                   m_folder.get(), errno);
            return Outcome::AnotherWay;
        }
        if (!finishCopy(src, copy.fd(), st))
            return Outcome::Failed;
        return keepCopy(copy, name);
    }

    // Neither hard links nor a rename that refuses a taken name: the copy is made under its
    // name, which it takes only where nothing is there, and is removed again when it fails.
    FileDescriptor dst(retryEintr([&] {
        return ::openat(folder, name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (dst.get() < 0)
        return Outcome::Failed;
    struct stat copy;
    const bool made = ::fstat(dst.get(), &copy) == 0;
    bool ok = made && finishCopy(src, dst.get(), st);
    ok = dst.close() && ok;
    if (!ok && made)
        takeBack(folder, name, copy);
    return ok ? Outcome::Copied : Outcome::Failed;
}

// Opens the regular file `existing` for reading, `st` telling what it is; -1 when it cannot
// be, is no regular file, or is not what its listing found.
int PosixDestinationFolder::openSource(const QByteArray& existing, struct stat& st) const noexcept
{
    // A source listed as a link to a file is followed; any other source is opened only when
    // it is no link (a file swapped for a link after its listing is refused).
    const bool followLink = m_listed && m_listed->links.contains(existing);
    // A source in a listed folder is opened in that folder, as it was listed: a folder
    // swapped for another one, or for a link, after its listing is not read from.
    const qsizetype cut = existing.lastIndexOf('/');
    const QByteArray folderText = existing.left(cut + 1);
    FileDescriptor folder;
    int at = AT_FDCWD;
    const char* path = existing.constData();
    const auto listedFolder = m_listed ? m_listed->folders.constFind(folderText)
                                       : QHash<QByteArray, ListedSources::Folder>::const_iterator();
    if (m_listed && listedFolder != m_listed->folders.cend()) {
        folder.reset(retryEintr([&] {
            return ::open(folderText.isEmpty() ? "." : folderText.constData(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
        }));
        struct stat now;
        if (folder.get() < 0 || ::fstat(folder.get(), &now) != 0 ||
            now.st_dev != listedFolder->device || now.st_ino != listedFolder->inode)
            return -1;
        at = folder.get();
        path = existing.constData() + cut + 1;
    }
    // Look before opening: opening a device or a FIFO can block or have effects of its own.
    if (::fstatat(at, path, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return -1;
    FileDescriptor src(retryEintr([&] {
        return ::openat(
            at, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    }));
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int flags = ::fcntl(src.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(src.get(), F_SETFL, flags & ~O_NONBLOCK);
    const int fd = src.get();
    src.release();
    return fd;
}

bool PosixDestinationFolder::copyBytes(const QByteArray& existing, const QByteArray& name) noexcept
{
    if (!plainName(name) || existing.isEmpty() || existing.contains('\0'))
        return false;

    struct stat st;
    FileDescriptor src(openSource(existing, st));
    if (src.get() < 0)
        return false;

    // A file system found to lack a way of naming copies is told by that way's first try,
    // before any name is taken: the copy is made again the next way.
    for (;;) {
        switch (copyAs(way(), src.get(), st, name)) {
        case Outcome::Copied:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::AnotherWay:
            break;
        }
    }
}
