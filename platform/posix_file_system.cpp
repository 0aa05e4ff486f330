/*
 * Turns search patterns, folder creation, opening a destination and whole-file saving into POSIX
 * calls, with text paths encoded to bytes first. A search with a wildcard in its last part reads
 * the folder entry by entry as next() is called; other searches are settled up front and yield one
 * name or none. Wildcard searches also record the folder's identity and the links they yield in a
 * Listing shared with the search objects. openDestination hands over a snapshot of that record, so
 * only what was listed by then counts for its copies.
 */
#include "platform/posix_file_system.h"

#include "platform/file_descriptor.h"
#include "platform/path_bytes.h"
#include "platform/paths.h"
#include "platform/posix_save_file.h"
#include "platform/sys_error.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { File, Folder, Other };

QByteArray encodePath(const QString& path)
{
    // A NUL inside the text would end the C string early, and the system call would act on a
    // shorter path than the one asked for.
    if (path.isEmpty() || path.contains(QChar(0)))
        throw SysError(ErrorNumber::BadFileName);
    std::optional<QByteArray> bytes = PathBytes::encode(path);
    if (!bytes)
        throw SysError(ErrorNumber::BadFileName);
    return *std::move(bytes);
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

// The flags widen a search: with none of the three set, only visible regular files pass. The tests
// add up, so a folder named .git needs both Directory and Hidden.
bool accepted(Kind kind, bool hidden, unsigned attributes)
{
    if (kind == Kind::Folder && ((attributes & FileAttr::Directory) == 0U))
        return false;
    if (kind == Kind::Other && ((attributes & FileAttr::System) == 0U))
        return false;
    if (hidden && ((attributes & FileAttr::Hidden) == 0U))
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
    // Saved before lstat can overwrite it, since the throw below must report why stat failed.
    // lstat does not follow the last link, so it succeeds on one without a target.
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
        // The swap leaves m_name empty, so a second call returns nothing and ends the search.
        out.swap(m_name);
        return out;
    }

private:
    std::optional<QString> m_name;
};

class WildcardSearch : public DirSearch {
public:
    // `folder` is the pattern up to its last separator; `listing` notes the paths found to be
    // links to regular files.
    WildcardSearch(DIR* dir, QString pattern, unsigned attributes, QString folder,
                   std::shared_ptr<PosixFileSystem::Listing> listing)
        : m_dir(dir),
          m_pattern(std::move(pattern)),
          m_attributes(attributes),
          m_folder(std::move(folder)),
          m_listing(std::move(listing))
    {}
    ~WildcardSearch() override
    {
        if (m_dir)
            ::closedir(m_dir);
    }

    std::optional<QString> next() override
    {
        while (m_dir) {
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end; only a cleared errno tells the two apart.
            errno = 0;
            const dirent* entry = ::readdir(m_dir);
            if (!entry) {
                const int err = errno;
                ::closedir(m_dir);
                // Cleared before the throw, or the destructor would close the same stream a second
                // time.
                m_dir = nullptr;
                if (err != 0)
                    throw SysError::fromErrno(err);
                return std::nullopt;
            }
            const char* raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            const QString name = PathBytes::decode(raw);
            if (!PosixFileSystem::matchName(m_pattern, name))
                continue;
            Kind kind;
            bool link = false;
            if (!entryKind(*entry, kind, link))
                continue;  // removed meanwhile
            if (!accepted(kind, isHiddenName(name), m_attributes))
                continue;
            if (link && kind == Kind::File)
                m_listing->noteLink(m_folder + name);
            return name;
        }
        return std::nullopt;
    }

private:
    // What the entry is, following a link; `link` tells whether it is one.
    bool entryKind(const dirent& entry, Kind& kind, bool& link) const
    {
        // d_type spares a stat call where the file system fills it in. A link still needs one to
        // find its target's kind, and DT_UNKNOWN needs one to learn even whether the entry is a
        // link.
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
        // Asking relative to the open stream keeps the answer about the folder being listed, even
        // if its path is renamed meanwhile.
        const int fd = ::dirfd(m_dir);
        if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        link = S_ISLNK(st.st_mode);
        if (!link) {
            kind = kindOf(st.st_mode);
            return true;
        }
        // A link: what it names, or "other" when it names nothing.
        kind = ::fstatat(fd, entry.d_name, &st, 0) == 0 ? kindOf(st.st_mode) : Kind::Other;
        return true;
    }

    DIR* m_dir;
    QString m_pattern;
    unsigned m_attributes;
    QString m_folder;
    std::shared_ptr<PosixFileSystem::Listing> m_listing;
};

}  // namespace

bool PosixFileSystem::matchName(QStringView pattern, QStringView name)
{
    // A trailing ".*" also matches the end of a name that has no extension.
    if (pattern.endsWith(u".*") && matchName(pattern.chopped(2), name))
        return true;
    // starP is the last * met, starN the place in the name where the text after it is being tried.
    // On a mismatch that * takes one more character and matching resumes behind it. With a*c and
    // abcc, c first matches at index 2 but a character is left over, so starN moves to 3 and the
    // last c matches.
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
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
    // The name is used up, so the rest of the pattern may only match nothing: ab* accepts ab, ab?
    // does not.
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
        // Trailing separators go before the last part is cut out, so /home/u// yields u. The root
        // leaves nothing and is yielded as the separator itself.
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
    DIR* dir = ::opendir(encodePath(folder).constData());
    if (!dir) {
        const int err = errno;
        if (isNotFound(err))
            return std::make_unique<SingleSearch>(std::nullopt);
        throw SysError::fromErrno(err);
    }
    // Taken from the open stream, so device and inode belong to the folder really being listed,
    // not to whatever the path names a moment later.
    struct stat st;
    if (::fstat(::dirfd(dir), &st) == 0)
        m_listing->noteFolder(pattern.left(cut + 1), st);
    return std::make_unique<WildcardSearch>(dir, last, attributes, pattern.left(cut + 1),
                                            m_listing);
}

void PosixFileSystem::Listing::noteFolder(const QString& folder, const struct stat& st)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(folder);
    if (!bytes)
        return;
    const std::lock_guard<std::mutex> lock(m_lock);
    m_found.folders.insert(*bytes, {st.st_dev, st.st_ino});
}

void PosixFileSystem::Listing::noteLink(const QString& path)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    if (!bytes)
        return;
    const std::lock_guard<std::mutex> lock(m_lock);
    m_found.links.insert(*bytes);
}

std::shared_ptr<const ListedSources> PosixFileSystem::Listing::snapshot() const
{
    // The copy is made under the lock. Later notes do not reach it, so its readers need no lock.
    const std::lock_guard<std::mutex> lock(m_lock);
    return std::make_shared<const ListedSources>(m_found);
}

// Makes only the last folder of the path: a missing parent ends as PathNotFound, a taken name as
// FileAlreadyExists. The process's umask takes bits off 0777.
void PosixFileSystem::createFolder(const QString& path)
{
    const QByteArray encoded = encodePath(path);
    if (::mkdir(encoded.constData(), 0777) != 0)
        throw SysError::fromErrno(errno);
}

std::unique_ptr<DestinationFolder> PosixFileSystem::openDestination(const QString& path)
{
    auto destination = std::make_unique<PosixDestinationFolder>(encodePath(path), m_newFiles,
                                                                m_listing->snapshot());
    // Swept before the caller gets the folder, so no copy made through this object can have a
    // hidden file there yet.
    destination->sweepLeftovers();
    destination->openForFlush();
    return destination;
}

namespace {

// Unlike encodePath this does not throw for a bad path: one that is empty, holds a NUL or cannot
// be encoded becomes an empty entry, and the result stays as long as the list given.
QList<QByteArray> pathsOf(const QStringList& paths)
{
    QList<QByteArray> bytes;
    bytes.reserve(paths.size());
    for (const QString& path : paths)
        bytes.append(path.isEmpty() || path.contains(QChar(0))
                         ? QByteArray()
                         : PathBytes::encode(path).value_or(QByteArray()));
    return bytes;
}

}  // namespace

std::optional<qsizetype> PosixFileSystem::writeFileReplacing(const QString& path,
                                                             const QByteArray& bytes,
                                                             const QStringList& keep,
                                                             const QStringList& notInside)
{
    return PosixSaveFile::write(encodePath(path), bytes, pathsOf(keep), pathsOf(notInside));
}
