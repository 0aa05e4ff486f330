#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

#include <optional>
#include <sys/stat.h>

// Files of the shell dialogs reached through a path's own bytes (platform/path_bytes), so that
// a name the toolkit cannot read (one in the locale's single-byte code set) is found as well.
namespace FileByBytes {
// The entry's status; links followed unless `followLinks` is false. None when it is not there
// or the path has no bytes.
[[nodiscard]] std::optional<struct stat> status(const QString& path, bool followLinks = true);
[[nodiscard]] bool isFile(const QString& path);
// A folder there, links followed.
[[nodiscard]] bool isFolder(const QString& path);
// The folder a path names its entry in ("/" for an entry of the root), and a folder joined with
// a name by one separator.
[[nodiscard]] QString parentOf(const QString& path);
[[nodiscard]] QString joined(const QString& folder, const QString& name);
// Opens the file for reading into `file`; false when it cannot be opened.
[[nodiscard]] bool openForReading(QFile& file, const QString& path);
// The names in a folder, "." and ".." left out, each with its kind (S_IFDIR, S_IFREG, ...).
struct Entry {
    QString name;
    mode_t kind = 0;
};
[[nodiscard]] QList<Entry> entries(const QString& folder);
// The folder the process is in, and a path made absolute from it (nothing else changed).
[[nodiscard]] QString currentFolder();
[[nodiscard]] QString absolute(const QString& path);
// A file URL carrying the path's bytes; empty when the path has none.
[[nodiscard]] QUrl fileUrl(const QString& path);
}  // namespace FileByBytes
