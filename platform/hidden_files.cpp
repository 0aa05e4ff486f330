/*
 * Makes, names and clears away files whose names carry the id of the process that made them.
 * newName() puts that id and 64 bits into the name, create() opens a file under it, and
 * nameNoReplace() moves a file to its final name without touching what is there. makerOf() reads
 * the id back, so sweep() can tell a file left by a dead process from one still in use. newName()
 * and makerOf() must agree on the format, or leftovers would stay.
 */
#include "platform/hidden_files.h"

#include "platform/eintr.h"
#include "platform/entropy.h"
#include "platform/fs_limits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kPrefix = ".tallowick-";

std::atomic<quint64> g_fallbackCounter {0};

quint64 randomBits()
{
    std::uint64_t bits = 0;
    if (Entropy::fromSystem(bits, Entropy::Wait::Never))
        return bits;
    // No entropy yet (early boot): the name needs to be new, not secret.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter, moved up to bit 48, sets apart two calls that read the same time: the first
    // adds 0 there, the second 1.
    return (static_cast<quint64>(now.tv_sec) << 32) ^ static_cast<quint64>(now.tv_nsec) ^
        (g_fallbackCounter.fetch_add(1) << 48);
}

bool allDigits(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool allAlphanumeric(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    return std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

}  // namespace

namespace HiddenFiles {

QByteArray newName(QByteArrayView use)
{
    char buffer[64];
    // The bits are padded to 16 hex digits: process 4321 with the bits 255 gives
    // ".tallowick-4321-00000000000000ff.part" for "part".
    std::snprintf(buffer, sizeof buffer, "%ld-%016llx.", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(randomBits()));
    return kPrefix.toByteArray() + buffer + use.toByteArray();
}

std::optional<pid_t> makerOf(QByteArrayView name, QByteArrayView use)
{
    // The 4 counts the least a name holds besides prefix and use: a digit, a dash, one letter or
    // digit, and the dot. It also keeps the slice below from a negative length.
    if (!name.startsWith(kPrefix) || name.size() < kPrefix.size() + use.size() + 4 ||
        !name.endsWith(use) || name[name.size() - use.size() - 1] != '.')
        return std::nullopt;
    // For ".tallowick-12-ab.part" this is 21 - 11 - 4 - 1 = 5 bytes, "12-ab".
    const QByteArrayView middle =
        name.sliced(kPrefix.size(), name.size() - kPrefix.size() - use.size() - 1);
    const qsizetype dash = middle.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArrayView pid = middle.first(dash);
    // Nine digits at most, so that the value fits a pid_t.
    if (!allDigits(pid) || pid.size() > 9 || !allAlphanumeric(middle.sliced(dash + 1)))
        return std::nullopt;
    const long value = pid.toLong();
    if (value <= 0)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

int create(int folder, QByteArrayView use, mode_t mode, QByteArray& name) noexcept
{
    try {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = newName(use);
            const int fd = retryEintr([&] {
                return ::openat(folder, candidate.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            });
            if (fd >= 0) {
                name = candidate;
                return fd;
            }
            // Only a taken name is worth another try with new random bits.
            if (errno != EEXIST)
                return -1;
        }
        errno = EEXIST;
    } catch (...) {
        errno = ENOMEM;
    }
    return -1;
}

int nameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                  NamingWays& ways) noexcept
{
    if (ways.rename) {
        if (retryEintr([&] { return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE); }) ==
            0)
            return 0;
        // A taken name (EEXIST) ends here; only an errno that says the file system lacks this
        // rename leads on to the hard link.
        if (!FsLimits::noRenameNoReplace(errno))
            return -1;
        ways.rename = false;
        ways.renameRefused = errno;
    }
    if (ways.link) {
        if (retryEintr([&] { return ::linkat(fromDir, from, toDir, to, 0); }) == 0) {
            retryEintr([&] { return ::unlinkat(fromDir, from, 0); });
            return 0;
        }
        if (!FsLimits::noHardLinks(errno))
            return -1;
        ways.link = false;
        ways.linkRefused = errno;
    }
    errno = EOPNOTSUPP;
    return -1;
}

int nameNoReplace(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    NamingWays ways;
    return nameNoReplace(fromDir, from, toDir, to, ways);
}

bool processRunning(qint64 pid) noexcept
{
    // kill(0) and kill(-n) would ask about process groups, not a process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 is only a check and sends nothing; EPERM means the process exists but belongs to
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int sweep(int folder, QByteArrayView use) noexcept
{
    // Opened anew through ".", since an O_PATH descriptor cannot be read as a directory.
    const int fd = retryEintr(
        [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    // The stream owns fd by now: closedir() closes it, and until then it still serves fstatat()
    // and unlinkat().
    int removed = 0;
    const pid_t self = ::getpid();
    const uid_t owner = ::geteuid();
    try {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            const std::optional<pid_t> maker = makerOf(name, use);
            if (!maker || *maker == self || processRunning(*maker))
                continue;
            // A matching name is not enough: the entry must also be a regular file of this user,
            // and a link is not followed.
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != owner)
                continue;
            if (retryEintr([&] { return ::unlinkat(fd, entry->d_name, 0); }) == 0)
                ++removed;
        }
    } catch (...) {
        // Nothing more is removed.
    }
    ::closedir(dir);
    return removed;
}

}  // namespace HiddenFiles
