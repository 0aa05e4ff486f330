/*
 * Looks up, opens, lists and names files by the exact bytes of their paths, passing those bytes
 * straight to POSIX calls. Paths go out through PathBytes::encode, and names read from the system
 * come back through PathBytes::decode. A path that can't be encoded or is empty yields the
 * function's empty result: no status, false, an empty list or an empty URL.
 */
#include "desktop/file_by_bytes.h"

#include "platform/eintr.h"
#include "platform/path_bytes.h"

#include <array>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FileByBytes {

// Without followLinks a symbolic link is described itself, so a dangling one still has a status.
std::optional<struct stat> status(const QString& path, bool followLinks)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    struct stat st {};
    if (!bytes || bytes->isEmpty() ||
        (followLinks ? ::stat(bytes->constData(), &st) : ::lstat(bytes->constData(), &st)) != 0)
        return std::nullopt;
    return st;
}

bool isFile(const QString& path)
{
    const std::optional<struct stat> st = status(path);
    return st && S_ISREG(st->st_mode);
}

bool openForReading(QFile& file, const QString& path)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    if (!bytes || bytes->isEmpty())
        return false;
    const int fd = retryEintr([&] { return ::open(bytes->constData(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    // On success AutoCloseHandle makes the QFile close fd; on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QList<Entry> entries(const QString& folder)
{
    QList<Entry> out;
    const std::optional<QByteArray> bytes = PathBytes::encode(folder);
    if (!bytes || bytes->isEmpty())
        return out;
    const int fd =
        retryEintr([&] { return ::open(bytes->constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return out;
    // Once this succeeds the stream owns fd, which stays usable for fstatat until closedir closes
    // it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // A link is reported as a link, not as its target; kind is 0 if the entry vanished after
        // readdir.
        const mode_t kind =
            ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & S_IFMT : 0;
        out.append({PathBytes::decode(name), kind});
    }
    ::closedir(dir);
    return out;
}

QString currentFolder()
{
    std::array<char, PATH_MAX> here {};
    return ::getcwd(here.data(), here.size()) ? PathBytes::decode(QByteArrayView(here.data()))
                                              : QStringLiteral("/");
}

QString absolute(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    const QString here = currentFolder();
    // In the root folder "a" becomes "/a", not "//a".
    return here.endsWith(u'/') ? here + path : here + u'/' + path;
}

QUrl fileUrl(const QString& path)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(absolute(path));
    if (!bytes || bytes->isEmpty())
        return {};
    return QUrl::fromEncoded("file://" + bytes->toPercentEncoding("/"), QUrl::StrictMode);
}

bool isFolder(const QString& path)
{
    const std::optional<struct stat> st = status(path);
    return st && S_ISDIR(st->st_mode);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b" gives "/a"; "/a" (slash at 0) and "a" (-1) both give "/".
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace FileByBytes
