#include "platform/file_writer.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/files_log.h"
#include "platform/fs_limits.h"
#include "platform/hidden_files.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The new content is complete in memory before anything is touched. The chosen name is
// resolved relative to its folder's descriptor, one link at a time: a link is opened itself
// (O_PATH | O_NOFOLLOW) so that the owner checked is the owner of the link read.

namespace {

using Refusal = FileWriter::Refusal;
using Why = Refusal::Why;

constexpr QByteArrayView kBackupSuffix = ".tallowick-backup";

[[noreturn]] void fail(int err)
{
    throw Refusal(Why::Failed, err);
}

[[noreturn]] void refuseKind(mode_t mode)
{
    Refusal refusal(Why::NotRegular);
    refusal.mode = mode;
    throw refusal;
}

// The folder part and the last name of a path: "a/b" gives "a" and "b", "b" gives "." and
// "b", "/b" gives "/" and "b", "a/" gives "a" and "".
void split(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    folder = PathBytes::folderPart(path);
    name = path.mid(path.lastIndexOf('/') + 1);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

int openFolder(int base, const QByteArray& folder)
{
    const int fd = retryEintr(
        [&] { return ::openat(base, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        fail(errno);
    return fd;
}

bool sharedFolder(const struct stat& folder)
{
    return ((folder.st_mode & S_ISVTX) != 0U) && ((folder.st_mode & S_IWOTH) != 0U);
}

// The kernel's rules for shared folders (sticky, writable by all): only the user's own links
// and files there, and the folder owner's, are followed or written.
bool mayUse(const struct stat& entry, const struct stat& folder)
{
    return !sharedFolder(folder) || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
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

// Where the chosen name leads: a folder held open (and its path, for messages), a name in it,
// and what is there.
struct Place {
    std::optional<FileDescriptor> folder;
    QByteArray folderPath;
    QByteArray name;
    bool exists = false;
    struct stat st {};  // of the entry itself; never a link once resolved
    struct stat folderSt {};
    [[nodiscard]] int dir() const { return folder->get(); }
};

// One step along the link at `place`: its target becomes the place's folder and name. No
// step where the link is gone or replaced meanwhile; the caller looks again.
void followLink(Place& place)
{
    FileDescriptor link(retryEintr([&] {
        return ::openat(place.dir(), place.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }));
    struct stat linkSt {};
    if (link.get() < 0 || ::fstat(link.get(), &linkSt) != 0) {
        if (errno == ENOENT)
            return;  // gone meanwhile
        fail(errno);
    }
    if (!S_ISLNK(linkSt.st_mode))
        return;  // replaced meanwhile
    if (!mayUse(linkSt, place.folderSt))
        throw Refusal(Why::OthersLink);
    const QByteArray target = readLink(link.get());
    if (target.isEmpty())
        fail(ENOENT);
    QByteArray targetFolder;
    split(target, targetFolder, place.name);
    if (target.contains('/')) {
        place.folder.emplace(openFolder(place.dir(), targetFolder));
        place.folderPath =
            target.startsWith('/') ? targetFolder : joined(place.folderPath, targetFolder);
    }
}

void resolve(const QByteArray& path, Place& place)
{
    split(path, place.folderPath, place.name);
    place.folder.emplace(openFolder(AT_FDCWD, place.folderPath));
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
        followLink(place);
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
        QByteArray folder;
        QByteArray name;
        split(path, folder, name);
        if (name != place.name || ::lstat(path.constData(), &st) == 0 || errno != ENOENT)
            continue;
        if (::stat(folder.constData(), &st) == 0 && st.st_dev == place.folderSt.st_dev &&
            st.st_ino == place.folderSt.st_ino)
            return i;
    }
    return std::nullopt;
}

// Refuses a place in or below one of the folders `notInside`, walking up from its folder.
void refuseAmongCopies(const Place& place, const QList<QByteArray>& notInside)
{
    QList<struct stat> folders;
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < notInside.size(); ++i) {
        struct stat st {};
        if (!notInside[i].isEmpty() && ::stat(notInside[i].constData(), &st) == 0 &&
            S_ISDIR(st.st_mode)) {
            folders.append(st);
            indexes.append(i);
        }
    }
    if (folders.isEmpty())
        return;
    FileDescriptor up(
        retryEintr([&] { return ::openat(place.dir(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    for (int depth = 0; up.get() >= 0 && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(up.get(), &here) != 0)
            return;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            if (folders[i].st_dev == here.st_dev && folders[i].st_ino == here.st_ino) {
                Refusal refusal(Why::AmongCopies);
                refusal.index = indexes[i];
                throw refusal;
            }
        }
        FileDescriptor parent(
            retryEintr([&] { return ::openat(up.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        struct stat above {};
        if (parent.get() < 0 || ::fstat(parent.get(), &above) != 0 ||
            (above.st_dev == here.st_dev && above.st_ino == here.st_ino))
            return;  // the root
        up.reset(parent.get());
        parent.release();
    }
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

// A folder whose entries can be added but neither removed nor renamed (or not changed at all).
bool appendOnly(int folder)
{
    const FileDescriptor dir(
        retryEintr([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    int flags = 0;
    return dir.get() >= 0 && ::ioctl(dir.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// A missing file: made anonymous where the file system can (a kill leaves nothing), else
// under a hidden name, and named without replacing anything that came meanwhile.
void writeNew(const Place& place, const QByteArray& bytes, bool newOnly)
{
    NewFile file(place.dir(), HiddenFiles::kSaveUse, NewFile::Flush::Now);
    NewFile::Kind kind = NewFile::Kind::Anonymous;
    for (;;) {
        if (!file.create(kind, 0666)) {
            if (kind == NewFile::Kind::Anonymous && FsLimits::noAnonymousFiles(errno)) {
                FilesLog::fallback("no anonymous files (O_TMPFILE): the file made under a "
                                   "hidden name",
                                   place.dir(), errno);
                kind = NewFile::Kind::Hidden;
                continue;
            }
            fail(errno);
        }
        if (!file.write(bytes))
            fail(errno);
        if (file.keep(place.name.constData(), NewFile::Naming::NoReplaceElsePlain))
            return;
        if (kind == NewFile::Kind::Anonymous && FsLimits::noHardLinks(errno)) {
            FilesLog::fallback("no hard links for anonymous files: the file made under a "
                               "hidden name",
                               place.dir(), errno);
            kind = NewFile::Kind::Hidden;
            continue;
        }
        if (errno == EEXIST && newOnly)
            throw Refusal(Why::Exists);
        fail(errno);
    }
}

enum class Replaced { Yes, NotHere };

// The file is to be written in place, for the reason `why`.
[[nodiscard]] Replaced inPlace(const Place& place, const char* why, int err)
{
    FilesLog::fallback(why, place.dir(), err);
    return Replaced::NotHere;
}

// The content in a new file renamed over the old one, where the new file can be all the old
// one was; NotHere, with nothing changed, where it cannot.
Replaced replaceByRename(const Place& place, int old, const struct stat& st,
                         const QByteArray& bytes)
{
    // Set-user and set-group bits are dropped, as a write by the owner drops them.
    const mode_t mode = st.st_mode & 0777;
    NewFile file(place.dir(), HiddenFiles::kSaveUse, NewFile::Flush::Now);
    // The old file's mode from the start; the umask can only narrow it, and it is widened
    // below before a byte is written.
    if (!file.create(NewFile::Kind::Hidden, mode)) {
        if (FsLimits::noNewFile(errno))
            return inPlace(place, "no new file in the folder: the file written in place", errno);
        fail(errno);
    }
    struct stat made {};
    if (::fstat(file.fd(), &made) != 0)
        fail(errno);
    // The owner first: a change of owner clears attributes such as file capabilities.
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        retryEintr([&] { return ::fchown(file.fd(), st.st_uid, st.st_gid); }) != 0)
        return inPlace(place, "a new file cannot have the file's owner: the file written in place",
                       errno);
    if (!copyAttributes(old, file.fd()))
        return inPlace(place,
                       "a new file cannot have the file's extended attributes: the file written "
                       "in place",
                       errno);
    if (::fstat(file.fd(), &made) != 0)
        fail(errno);
    if ((made.st_mode & 07777) != mode &&
        retryEintr([&] { return ::fchmod(file.fd(), mode); }) != 0)
        return inPlace(place, "a new file cannot have the file's mode: the file written in place",
                       errno);
    if (!file.write(bytes))
        fail(errno);
    if (file.keep(place.name.constData(), NewFile::Naming::Replace))
        return Replaced::Yes;
    if (FsLimits::noReplacingRename(errno))
        return inPlace(place, "no rename over the file: the file written in place", errno);
    fail(errno);
}

// A folder of the user's own, made 0700 where missing; -1 where it cannot be had.
int ownFolder(int base, const char* name)
{
    if (::mkdirat(base, name, 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = retryEintr(
        [&] { return ::openat(base, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The state folder, made where missing: the last folder of the path the user's own, 0700;
// -1 where it cannot be had.
int openBackupFolder()
{
    const QList<QByteArray> parts = FileWriter::backupFolder().split('/');
    FileDescriptor at(retryEintr([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    for (qsizetype i = 0; i < parts.size() && at.get() >= 0; ++i) {
        const char* const part = parts[i].constData();
        if (parts[i].isEmpty())
            continue;
        int next = ownFolder(at.get(), part);
        // A folder above that is not the user's (the home's parent, /) is entered as it is.
        if (next < 0 && i + 1 < parts.size())
            next = retryEintr(
                [&] { return ::openat(at.get(), part, O_PATH | O_DIRECTORY | O_CLOEXEC); });
        at.reset(next);
    }
    const int fd = at.get();
    at.release();
    return fd;
}

QByteArray stateName(const struct stat& st, const QByteArray& name)
{
    char ids[64];
    std::snprintf(ids, sizeof ids, "%llu-%llu-", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return QByteArray(ids) + name + kBackupSuffix.toByteArray();
}

// A copy of a file's old content, kept on disk while the file is written in place.
class Backup {
public:
    // Keeps `old`, the content of the file `st` at `place`, beside it, or in the state folder
    // where its folder takes no copy.
    Backup(const Place& place, const struct stat& st, const QByteArray& old, bool besideOk)
    {
        if (besideOk &&
            keepIn(place.dir(), place.name + kBackupSuffix.toByteArray(), st.st_mode & 0666, old)) {
            m_path = joined(place.folderPath, m_name);
            return;
        }
        if (besideOk && !FsLimits::noNewFile(errno))
            fail(errno);
        FilesLog::fallback(besideOk ? "no new file in the folder: the old content kept in the "
                                      "state folder while the file is written in place"
                                    : "the old content kept in the state folder while the file "
                                      "is written in place",
                           place.dir(), besideOk ? errno : 0);
        m_own.reset(openBackupFolder());
        if (m_own.get() < 0 || !keepIn(m_own.get(), stateName(st, place.name), 0600, old))
            fail(errno);
        m_path = joined(FileWriter::backupFolder(), m_name);
    }
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    [[nodiscard]] const QByteArray& path() const { return m_path; }

    // Once the file is whole again: the copy goes.
    void remove()
    {
        if (retryEintr([&] { return ::unlinkat(m_folder, m_name.constData(), 0); }) == 0)
            flushFolder(m_folder);
    }

private:
    bool keepIn(int folder, const QByteArray& name, mode_t mode, const QByteArray& old)
    {
        NewFile file(folder, HiddenFiles::kSaveUse, NewFile::Flush::Now);
        if (!file.create(NewFile::Kind::Hidden, mode) || !file.write(old) ||
            !file.keep(name.constData(), NewFile::Naming::NoReplace))
            return false;
        m_folder = folder;
        m_name = name;
        return true;
    }

    FileDescriptor m_own;
    int m_folder = -1;
    QByteArray m_name;
    QByteArray m_path;
};

// The content of the file open at `fd`, `size` bytes long as it was found.
std::optional<QByteArray> readWhole(int fd, off_t size)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = retryEintr([&] { return ::pread(fd, buffer, sizeof buffer, at); });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        at += n;
    }
}

// `bytes` as the whole content of the file open at `fd`, flushed; errno where it failed.
bool overwrite(int fd, const QByteArray& bytes)
{
    if (!writeAllAt(fd, bytes, 0) ||
        retryEintr([&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) != 0)
        return false;
    if (retryEintr([&] { return ::fsync(fd); }) == 0)
        return true;
    if (!FsLimits::noFlush(errno))
        return false;
    FilesLog::fallback("nothing to flush: the file written in place unflushed", fd, errno);
    return true;
}

// The file itself written: its old content kept first, put back on any failure.
void writeInPlace(const Place& place, int fd, const struct stat& st, const QByteArray& bytes,
                  bool besideOk)
{
    const FileDescriptor reader(retryEintr([&] {
        return ::openat(place.dir(), place.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat readSt {};
    if (reader.get() < 0 || ::fstat(reader.get(), &readSt) != 0) {
        if (errno == EACCES)
            throw Refusal(Why::Unreadable, errno);
        fail(errno);
    }
    if (readSt.st_dev != st.st_dev || readSt.st_ino != st.st_ino)
        fail(EAGAIN);  // replaced meanwhile
    const std::optional<QByteArray> old = readWhole(reader.get(), st.st_size);
    if (!old)
        fail(errno);
    // Room for the new content first, so that a full disk fails before anything is touched.
    if (!bytes.isEmpty() &&
        retryEintr([&] {
            return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
        }) != 0 &&
        !FsLimits::noPreallocation(errno))
        fail(errno);
    Backup backup(place, st, *old, besideOk);
    if (overwrite(fd, bytes)) {
        backup.remove();
        return;
    }
    const int err = errno;
    if (!overwrite(fd, *old)) {
        Refusal refusal(Why::NotRestored, err);
        refusal.path = backup.path();
        throw refusal;
    }
    backup.remove();
    fail(err);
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
    if (!mayUse(st, place.folderSt))
        throw Refusal(Why::OthersFile);
    if (st.st_dev != place.st.st_dev || st.st_ino != place.st.st_ino) {
        // Another file came under the name meanwhile: it is checked like the first.
        if (const std::optional<qsizetype> same = sameFile(keep, place, &st))
            return same;
    }
    if (const std::optional<QByteArray> left =
            FileWriter::leftBackup(joined(place.folderPath, place.name))) {
        Refusal refusal(Why::BackupLeft);
        refusal.path = *left;
        throw refusal;
    }
    // An append-only folder takes new entries but would keep a hidden file or a copy for
    // good: the file is written in place, its copy kept in the state folder.
    const bool fixedEntries = appendOnly(place.dir());
    if (st.st_nlink > 1)
        FilesLog::fallback("a file with hard links: written in place", place.dir(), 0);
    else if (fixedEntries)
        FilesLog::fallback("an append-only folder: the file written in place", place.dir(), 0);
    else if (replaceByRename(place, file.get(), st, bytes) == Replaced::Yes)
        return std::nullopt;
    writeInPlace(place, file.get(), st, bytes, !fixedEntries);
    return std::nullopt;
}

}  // namespace

namespace FileWriter {

QByteArray backupFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/'))
        state = qgetenv("HOME") + "/.local/state";
    return joined(state, "tallowick");
}

std::optional<QByteArray> leftBackup(const QByteArray& path)
{
    QByteArray folder;
    QByteArray name;
    split(path, folder, name);
    const QByteArray beside = path + kBackupSuffix.toByteArray();
    struct stat st {};
    if (::lstat(beside.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return beside;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    const QByteArray kept = joined(backupFolder(), stateName(st, name));
    if (::lstat(kept.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return kept;
    return std::nullopt;
}

std::optional<qsizetype> write(const QByteArray& path, const QByteArray& bytes,
                               const Options& options)
{
    Place place;
    resolve(path, place);
    if (place.exists && !S_ISREG(place.st.st_mode))
        refuseKind(place.st.st_mode);
    if (const std::optional<qsizetype> same =
            sameFile(options.keep, place, place.exists ? &place.st : nullptr))
        return same;
    refuseAmongCopies(place, options.notInside);
    if (place.exists && !mayUse(place.st, place.folderSt))
        throw Refusal(Why::OthersFile);
    if (place.exists && options.newOnly)
        throw Refusal(Why::Exists);
    HiddenFiles::sweep(place.dir(), HiddenFiles::kSaveUse);
    if (!place.exists) {
        writeNew(place, bytes, options.newOnly);
        return std::nullopt;
    }
    return replaceExisting(place, bytes, options.keep);
}

}  // namespace FileWriter
