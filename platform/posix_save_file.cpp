#include "platform/posix_save_file.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/hidden_files.h"
#include "platform/sys_error.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// How a file is saved. The new text is complete in memory before anything is touched.
//
// The chosen name is resolved relative to its folder's descriptor, one link at a time: a link
// is opened itself (O_PATH | O_NOFOLLOW) so that the owner checked is the owner of the link
// read, and it is followed only as the kernel's rule for links in shared folders would allow.
//
// An existing file is first opened for writing without emptying it: that is the check an open
// for output makes, so a file that may not be written is refused unchanged, and one that may
// is written even where its folder takes no new file. Then, where a new file can be all the
// old one was (one name, the same owner and group, the same extended attributes), the text
// goes into a hidden file beside it made with the old file's mode from the start, flushed, and
// renamed over the name: the old text stays whole until the new one is on disk. Elsewhere
// (hard links, which a rename would split; an owner or attributes a new file cannot have; a
// folder that takes no new file) the file itself is written, after room for the text has been
// made so that a full disk fails before the old text is touched.
//
// A missing file is made under a hidden name with the mode an open for output gives
// (0666 less the umask) and renamed to its name without replacing anything.

namespace {

[[noreturn]] void fail(int err)
{
    throw SysError::fromErrno(err);
}

[[noreturn]] void refuse(int number, const QString& why)
{
    throw SysError(number, SysError::describe(number) + QStringLiteral(": ") + why);
}

// What a chosen name that is not a regular file is, in the words of the refusal.
QString refusalOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("это каталог, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это канал (FIFO), а не обычный файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не обычный файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не обычный файл");
    return QStringLiteral("это не обычный файл");
}

[[noreturn]] void refuseKind(mode_t mode)
{
    refuse(ErrorNumber::PathFileAccessError,
           refusalOf(mode) + QStringLiteral("; в него ничего не записано."));
}

// The folder part and the last name of a path: "a/b" gives "a" and "b", "b" gives "." and
// "b", "/b" gives "/" and "b", "a/" gives "a" and "".
void split(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    const qsizetype cut = path.lastIndexOf('/');
    folder = cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : path.left(cut);
    name = path.mid(cut + 1);
}

int openFolder(int base, const QByteArray& folder)
{
    const int fd = retryEintr(
        [&] { return ::openat(base, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        fail(errno);
    return fd;
}

// The kernel's rule for links in shared folders (protected_symlinks): in a sticky folder that
// everyone may write, only the user's own links and the folder owner's are followed.
bool mayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

QByteArray readLink(int link)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(link, "", target.data(), static_cast<size_t>(target.size()));
    if (n < 0)
        fail(errno);
    if (n >= target.size())
        fail(ENAMETOOLONG);
    target.truncate(n);
    return target;
}

// Where the chosen name leads: a folder held open, a name in it, and what is there.
struct Place {
    std::optional<FileDescriptor> folder;
    QByteArray name;
    bool exists = false;
    struct stat st {};  // of the entry itself; never a link once resolved
    struct stat folderSt {};
    int dir() const { return folder->get(); }
};

void resolve(const QByteArray& path, Place& place)
{
    QByteArray folder;
    split(path, folder, place.name);
    place.folder.emplace(openFolder(AT_FDCWD, folder));
    for (int hops = 0;; ++hops) {
        if (::fstat(place.dir(), &place.folderSt) != 0)
            fail(errno);
        if (place.name.isEmpty())
            fail(EISDIR);
        if (::fstatat(place.dir(), place.name.constData(), &place.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                fail(errno);
            place.exists = false;
            return;
        }
        place.exists = true;
        if (!S_ISLNK(place.st.st_mode))
            return;
        if (hops >= 40)
            fail(ELOOP);
        FileDescriptor link(retryEintr([&] {
            return ::openat(place.dir(), place.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }));
        struct stat linkSt {};
        if (link.get() < 0 || ::fstat(link.get(), &linkSt) != 0) {
            if (errno == ENOENT)
                continue;  // gone meanwhile: look again
            fail(errno);
        }
        if (!S_ISLNK(linkSt.st_mode))
            continue;  // replaced meanwhile: look again
        if (!mayFollow(linkSt, place.folderSt))
            refuse(ErrorNumber::PermissionDenied,
                   QStringLiteral("это ссылка другого пользователя в общем каталоге (с битом "
                                  "sticky, открытом на запись всем); по ней ничего не записано."));
        const QByteArray target = readLink(link.get());
        if (target.isEmpty())
            fail(ENOENT);
        QByteArray targetFolder;
        split(target, targetFolder, place.name);
        if (target.contains('/'))
            place.folder.emplace(openFolder(place.dir(), targetFolder));
    }
}

// The entry of `keep` that names the file at `place`: the same existing file (device and
// inode, so another name or a hard link of it too) or, for a file still to be made, the same
// name in the same folder. `file` is what is at the place now, when something is.
std::optional<qsizetype> sameFile(const QList<QByteArray>& keep, const Place& place,
                                  const struct stat* file)
{
    for (qsizetype i = 0; i < keep.size(); ++i) {
        const QByteArray& path = keep[i];
        if (path.isEmpty())
            continue;
        struct stat st {};
        if (file) {
            if (::stat(path.constData(), &st) == 0 && st.st_dev == file->st_dev &&
                st.st_ino == file->st_ino)
                return i;
            continue;
        }
        QByteArray folder, name;
        split(path, folder, name);
        if (name != place.name || ::lstat(path.constData(), &st) == 0 || errno != ENOENT)
            continue;
        if (::stat(folder.constData(), &st) == 0 && st.st_dev == place.folderSt.st_dev &&
            st.st_ino == place.folderSt.st_ino)
            return i;
    }
    return std::nullopt;
}

void writeAll(int fd, const QByteArray& bytes)
{
    if (!writeAllAt(fd, bytes, 0))
        fail(errno);
}

void flush(int fd)
{
    if (retryEintr([&] { return ::fsync(fd); }) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail(errno);
}

void closeFile(FileDescriptor& file)
{
    if (!file.close())
        fail(errno);
}

// The new name on disk as well; a folder that cannot be flushed loses nothing.
void flushFolder(int dir)
{
    FileDescriptor folder(
        retryEintr([&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (folder.get() >= 0)
        retryEintr([&] { return ::fsync(folder.get()); });
}

// A plain rename of the hidden file `from` to the chosen name, over whatever is there.
void renameOver(const Place& place, const char* from)
{
    if (retryEintr([&] {
            return ::renameat(place.dir(), from, place.dir(), place.name.constData());
        }) != 0)
        fail(errno);
}

void writeNew(const Place& place, const QByteArray& bytes)
{
    QByteArray name;
    FileDescriptor file(HiddenFiles::create(place.dir(), HiddenFiles::kSaveUse, 0666, name));
    if (file.get() < 0)
        fail(errno);
    HiddenFiles::Pending hidden(place.dir(), name);
    writeAll(file.get(), bytes);
    flush(file.get());
    closeFile(file);
    // Nothing that came under the name meanwhile is replaced; a file system that cannot
    // refuse a taken name gets a plain rename.
    if (HiddenFiles::nameNoReplace(place.dir(), hidden.name(), place.dir(),
                                   place.name.constData()) != 0) {
        if (errno != EOPNOTSUPP)
            fail(errno);
        renameOver(place, hidden.name());
    }
    hidden.named();
    flushFolder(place.dir());
}

// The names of a file's extended attributes; none where the file system has none.
std::optional<QList<QByteArray>> attributeNames(int fd)
{
    QList<QByteArray> names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(names) : std::nullopt;
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, list.data(), static_cast<size_t>(list.size()));
        if (got < 0 && errno == ERANGE)
            continue;  // grew meanwhile
        if (got < 0)
            return std::nullopt;
        list.truncate(got);
        for (const QByteArray& name : list.split('\0'))
            if (!name.isEmpty())
                names.append(name);
        return names;
    }
}

// Gives `fresh` exactly the extended attributes of `old` (access lists among them); false
// where one cannot be read or set.
bool copyAttributes(int old, int fresh)
{
    const std::optional<QList<QByteArray>> oldNames = attributeNames(old);
    const std::optional<QList<QByteArray>> freshNames = attributeNames(fresh);
    if (!oldNames || !freshNames)
        return false;
    for (const QByteArray& name : *freshNames)
        if (!oldNames->contains(name) && ::fremovexattr(fresh, name.constData()) != 0)
            return false;
    for (const QByteArray& name : *oldNames) {
        QByteArray value;
        for (;;) {
            const ssize_t size = ::fgetxattr(old, name.constData(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(size);
            const ssize_t got =
                ::fgetxattr(old, name.constData(), value.data(), static_cast<size_t>(size));
            if (got >= 0) {
                value.truncate(got);
                break;
            }
            if (errno != ERANGE)
                return false;
        }
        if (::fsetxattr(fresh, name.constData(), value.constData(),
                        static_cast<size_t>(value.size()), 0) != 0)
            return false;
    }
    return true;
}

// The text in a new file renamed over the old one, where the new file can be all the old one
// was; false, with nothing changed, where it cannot.
bool replaceByRename(const Place& place, int old, const struct stat& st, const QByteArray& bytes)
{
    // Set-user and set-group bits are dropped, as a write by the owner drops them.
    const mode_t mode = st.st_mode & 0777;
    QByteArray name;
    // The old file's mode from the start; the umask can only narrow it, and it is widened
    // below before a byte is written.
    FileDescriptor file(HiddenFiles::create(place.dir(), HiddenFiles::kSaveUse, mode, name));
    if (file.get() < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return false;  // the folder takes no new file
        fail(errno);
    }
    HiddenFiles::Pending hidden(place.dir(), name);
    struct stat made {};
    if (::fstat(file.get(), &made) != 0)
        fail(errno);
    // The owner first: a change of owner clears attributes such as file capabilities.
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        retryEintr([&] { return ::fchown(file.get(), st.st_uid, st.st_gid); }) != 0)
        return false;
    if (!copyAttributes(old, file.get()))
        return false;
    if (::fstat(file.get(), &made) != 0)
        fail(errno);
    if ((made.st_mode & 07777) != mode &&
        retryEintr([&] { return ::fchmod(file.get(), mode); }) != 0)
        return false;
    writeAll(file.get(), bytes);
    flush(file.get());
    closeFile(file);
    renameOver(place, hidden.name());
    hidden.named();
    flushFolder(place.dir());
    return true;
}

void writeInPlace(int fd, const QByteArray& bytes)
{
    if (!bytes.isEmpty() &&
        retryEintr([&] {
            return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
        }) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        fail(errno);
    writeAll(fd, bytes);
    if (retryEintr([&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) != 0)
        fail(errno);
    flush(fd);
}

std::optional<qsizetype> replaceExisting(const Place& place, const QByteArray& bytes,
                                         const QList<QByteArray>& keep)
{
    // The check of an open for output (O_CREAT included, which the kernel's rules for files
    // in shared folders look at), without emptying anything; never through a link put there
    // meanwhile, never waiting on a FIFO.
    FileDescriptor file(retryEintr([&] {
        return ::openat(place.dir(), place.name.constData(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }));
    if (file.get() < 0)
        fail(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode))
        refuseKind(st.st_mode);
    if (st.st_dev != place.st.st_dev || st.st_ino != place.st.st_ino) {
        // Another file came under the name meanwhile: it is checked like the first.
        if (const std::optional<qsizetype> same = sameFile(keep, place, &st))
            return same;
    }
    if (st.st_nlink == 1 && replaceByRename(place, file.get(), st, bytes))
        return std::nullopt;
    writeInPlace(file.get(), bytes);
    closeFile(file);
    return std::nullopt;
}

}  // namespace

std::optional<qsizetype> PosixSaveFile::write(const QByteArray& path, const QByteArray& bytes,
                                              const QList<QByteArray>& keep)
{
    Place place;
    resolve(path, place);
    if (place.exists && !S_ISREG(place.st.st_mode))
        refuseKind(place.st.st_mode);
    if (const std::optional<qsizetype> same =
            sameFile(keep, place, place.exists ? &place.st : nullptr))
        return same;
    HiddenFiles::sweep(place.dir(), HiddenFiles::kSaveUse);
    if (!place.exists) {
        writeNew(place, bytes);
        return std::nullopt;
    }
    return replaceExisting(place, bytes, keep);
}
