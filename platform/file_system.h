#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Attribute filter bits of a directory search. Ordinary files always pass; a bit lets the
// entries of its kind through as well. On this system "hidden" is a name starting with a
// dot and "system" is anything that is neither a regular file nor a folder.
namespace FileAttr {
constexpr unsigned Normal = 0x00;
constexpr unsigned ReadOnly = 0x01;
constexpr unsigned Hidden = 0x02;
constexpr unsigned System = 0x04;
constexpr unsigned Directory = 0x10;
constexpr unsigned Archive = 0x20;
}  // namespace FileAttr

// One running search: yields matching names (not paths), one at a time.
class DirSearch {
public:
    virtual ~DirSearch() = default;
    // The next name, or nothing when the search is exhausted. Throws SysError.
    virtual std::optional<QString> next() = 0;
};

// A destination folder opened once for a copy run: every copy is made inside the folder that
// was opened, whatever later happens to its path. Safe to use from several threads at once.
class DestinationFolder {
public:
    virtual ~DestinationFolder() = default;

    // Copies the regular file `existing` to the plain name `name` inside the folder; true when
    // copied. Never overwrites, never leaves a partial copy, keeps the permission bits (never
    // setuid, setgid or sticky) and holes, gives the copy the time the folder was opened, never
    // blocks on a FIFO, follows a link at `existing` only where a search listed it as one, and
    // fails when the source changes while it is copied, or once the folder's path no longer
    // names the folder that was opened.
    virtual bool copyInto(const QString& existing, const QString& name) noexcept = 0;

    // Puts every copy made into the folder so far on disk (one flush of its file system);
    // false when the file system reports that a write since the folder was opened was lost.
    virtual bool flush() noexcept { return true; }

    // Whether copies into the folder may be made on other threads, ahead of the thread that
    // reports them; false when each copy must be made on the calling thread, one at a time,
    // in the order the run takes the rows.
    [[nodiscard]] virtual bool copiesAhead() const noexcept { return true; }

    // Whether the path `existing`, its links followed as far as they go, may name an entry of
    // this folder, one there now or one a copy will make: then what it reads depends on the
    // copies made before it. True where that cannot be told.
    [[nodiscard]] virtual bool leadsInto(const QString& existing) const noexcept
    {
        static_cast<void>(existing);
        return false;
    }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Searches for `pattern`: a path whose last component may hold the wildcards * and ?
    // ("*.*" matches every name). A pattern ending in the separator names that folder
    // itself. A missing folder yields nothing; other failures throw SysError.
    virtual std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) = 0;

    // Creates the last folder of `path` only. Throws SysError: number 58 when an entry of
    // that name exists, another number for a missing parent, no permission and the rest.
    virtual void createFolder(const QString& path) = 0;

    // Opens the folder `path` for copies into it, clearing away what copies killed there
    // left. Throws SysError when it cannot be opened.
    virtual std::unique_ptr<DestinationFolder> openDestination(const QString& path) = 0;

    // Writes `bytes` as the whole content of the file at `path` as opening it for output
    // would write it: what such an open refuses (a read-only file, a missing folder) is
    // refused, a missing file is made with the mode such an open gives, and an existing one
    // gets the new content and stays the same file (its links, owner, mode and extended
    // attributes). The file holds its old content whole until the new one is whole on disk:
    // where it must be written in place, its old content is kept in a copy first, put back
    // on any failure, and the copy is removed on success (FileWriter). A failure leaves the
    // old file as it was and no temporary file.
    // A link at `path` is followed only as the system's rule for links in shared folders
    // allows, and another user's file in a shared folder (sticky, writable by all) is never
    // written. A FIFO, a device or a folder there is refused, never opened. When an entry of
    // `keep` names the same file as `path` (the same existing file, or the same name in the
    // same folder), nothing is written and its index is returned. A file that would lie in
    // or below a folder of `notInside` is refused. Throws SysError with the reason.
    [[nodiscard]] virtual std::optional<qsizetype>
    writeFileReplacing(const QString& path, const QByteArray& bytes, const QStringList& keep,
                       const QStringList& notInside) = 0;
};
