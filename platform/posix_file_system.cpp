#include "platform/posix_file_system.h"

#include "platform/file_descriptor.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace {

enum class Kind { File, Folder, Other };

QByteArray encodePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw SysError(ErrorNumber::BadFileName);
    return QFile::encodeName(path);
}

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISDIR(mode))
        return Kind::Folder;
    return Kind::Other;
}

bool isHiddenName(QStringView name)
{
    return name.startsWith(u'.') && name != u"." && name != u"..";
}

bool accepted(Kind kind, bool hidden, unsigned attributes)
{
    if (kind == Kind::Folder && !(attributes & FileAttr::Directory))
        return false;
    if (kind == Kind::Other && !(attributes & FileAttr::System))
        return false;
    if (hidden && !(attributes & FileAttr::Hidden))
        return false;
    return true;
}

bool hasWildcard(QStringView s)
{
    return s.contains(u'*') || s.contains(u'?');
}

// A missing folder or name is no failure for a search: it just finds nothing.
bool isNotFound(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

// Kind of the entry at `path`, following links; a dangling link is "other".
// Returns false when there is no entry.
bool statKind(const QByteArray& path, Kind& kind)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        kind = kindOf(st.st_mode);
        return true;
    }
    const int err = errno;
    if (isNotFound(err)) {
        if (::lstat(path.constData(), &st) == 0) {
            kind = Kind::Other;
            return true;
        }
        return false;
    }
    throw SysError::fromErrno(err);
}

// Yields at most one name, decided up front.
class SingleSearch : public DirSearch {
public:
    explicit SingleSearch(std::optional<QString> name) : m_name(std::move(name)) {}
    std::optional<QString> next() override
    {
        std::optional<QString> out;
        out.swap(m_name);
        return out;
    }

private:
    std::optional<QString> m_name;
};

class WildcardSearch : public DirSearch {
public:
    WildcardSearch(DIR* dir, QString pattern, unsigned attributes)
        : m_dir(dir), m_pattern(std::move(pattern)), m_attributes(attributes)
    {}
    ~WildcardSearch() override
    {
        if (m_dir)
            ::closedir(m_dir);
    }

    std::optional<QString> next() override
    {
        while (m_dir) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir);
            if (!entry) {
                const int err = errno;
                ::closedir(m_dir);
                m_dir = nullptr;
                if (err != 0)
                    throw SysError::fromErrno(err);
                return std::nullopt;
            }
            const char* raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            const QString name = QFile::decodeName(raw);
            if (!PosixFileSystem::matchName(m_pattern, name))
                continue;
            Kind kind;
            if (!entryKind(*entry, kind))
                continue;  // removed meanwhile
            if (accepted(kind, isHiddenName(name), m_attributes))
                return name;
        }
        return std::nullopt;
    }

private:
    bool entryKind(const dirent& entry, Kind& kind) const
    {
        switch (entry.d_type) {
        case DT_REG:
            kind = Kind::File;
            return true;
        case DT_DIR:
            kind = Kind::Folder;
            return true;
        case DT_LNK:
        case DT_UNKNOWN:
            break;
        default:
            kind = Kind::Other;
            return true;
        }
        struct stat st;
        const int fd = ::dirfd(m_dir);
        if (::fstatat(fd, entry.d_name, &st, 0) == 0) {
            kind = kindOf(st.st_mode);
            return true;
        }
        if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            kind = Kind::Other;
            return true;
        }
        return false;
    }

    DIR* m_dir;
    QString m_pattern;
    unsigned m_attributes;
};

// ---- copying ----

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readWriteLoop(int src, int dst)
{
    static thread_local char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(src, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(dst, buffer, static_cast<size_t>(n)))
            return false;
    }
}

// Copies the whole content, in the kernel where it can.
bool copyData(int src, int dst, off_t size)
{
#ifdef __linux__
    off_t done = 0;
    while (done < size) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(size - done, off_t(1) << 30));
        const ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, chunk, 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && done > 0)
            return true;  // the file shrank meanwhile
        if (n < 0 && done > 0)
            return false;
        // Not supported here (or a file system that reports 0 for content it has):
        // fall back to plain reads and writes from where we are.
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
            errno != EPERM && errno != EBADF)
            return false;
        return readWriteLoop(src, dst);
    }
    return true;
#else
    (void)size;
    return readWriteLoop(src, dst);
#endif
}

}  // namespace

bool PosixFileSystem::matchName(QStringView pattern, QStringView name)
{
    // A trailing ".*" also matches the end of a name that has no extension.
    if (pattern.endsWith(u".*") && matchName(pattern.chopped(2), name))
        return true;
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

std::unique_ptr<DirSearch> PosixFileSystem::search(const QString& pattern, unsigned attributes)
{
    const QByteArray encoded = encodePath(pattern);
    const qsizetype cut = pattern.lastIndexOf(kPathSeparator);
    const QString last = pattern.mid(cut + 1);

    if (last.isEmpty()) {
        // The folder itself.
        Kind kind;
        if (!statKind(encoded, kind) || kind != Kind::Folder)
            return std::make_unique<SingleSearch>(std::nullopt);
        QStringView trimmed = pattern;
        while (trimmed.endsWith(kPathSeparator))
            trimmed.chop(1);
        const QString name = trimmed.mid(trimmed.lastIndexOf(kPathSeparator) + 1).toString();
        if (!accepted(kind, isHiddenName(name), attributes))
            return std::make_unique<SingleSearch>(std::nullopt);
        return std::make_unique<SingleSearch>(name.isEmpty() ? QString(kPathSeparator) : name);
    }

    if (!hasWildcard(last)) {
        Kind kind;
        if (!statKind(encoded, kind) || !accepted(kind, isHiddenName(last), attributes))
            return std::make_unique<SingleSearch>(std::nullopt);
        return std::make_unique<SingleSearch>(last);
    }

    QString folder = cut < 0 ? QStringLiteral(".") : pattern.left(cut);
    if (folder.isEmpty())
        folder = QString(kPathSeparator);
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const int err = errno;
        if (isNotFound(err))
            return std::make_unique<SingleSearch>(std::nullopt);
        throw SysError::fromErrno(err);
    }
    return std::make_unique<WildcardSearch>(dir, last, attributes);
}

void PosixFileSystem::createFolder(const QString& path)
{
    const QByteArray encoded = encodePath(path);
    if (::mkdir(encoded.constData(), 0777) != 0)
        throw SysError::fromErrno(errno);
}

bool PosixFileSystem::copyFile(const QString& existing, const QString& target) noexcept
{
    if (existing.isEmpty() || target.isEmpty() || existing.contains(QChar(0)) ||
        target.contains(QChar(0)))
        return false;
    const QByteArray from = QFile::encodeName(existing);
    const QByteArray to = QFile::encodeName(target);

    // Look before opening: opening a device can have effects of its own.
    struct stat st;
    if (::stat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FileDescriptor src(::open(from.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int flags = ::fcntl(src.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(src.get(), F_SETFL, flags & ~O_NONBLOCK);

    // Exclusive create: an entry already at the target, whoever made it, is never touched.
    FileDescriptor dst(
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
    if (dst.get() < 0)
        return false;
    struct stat made;
    const bool known = ::fstat(dst.get(), &made) == 0;

    bool ok = copyData(src.get(), dst.get(), st.st_size);
    ok = ok && ::fchmod(dst.get(), st.st_mode & 07777) == 0;
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(dst.get(), times) == 0;
    }
    ok = dst.close() && ok;
    if (!ok && known) {
        // Remove what we made, and only that.
        struct stat now;
        if (::lstat(to.constData(), &now) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino)
            ::unlink(to.constData());
    }
    return ok;
}

namespace {

class PosixDestination : public DestinationFolder {
public:
    PosixDestination(PosixFileSystem& fs, const QString& path) : m_fs(fs), m_path(path) {}
    bool copyInto(const QString& existing, const QString& name) noexcept override
    {
        try {
            return m_fs.copyFile(existing, joinPath(m_path, name));
        } catch (...) {
            return false;
        }
    }

private:
    PosixFileSystem& m_fs;
    const QString m_path;
};

}  // namespace

std::unique_ptr<DestinationFolder> PosixFileSystem::openDestination(const QString& path)
{
    return std::make_unique<PosixDestination>(*this, path);
}
