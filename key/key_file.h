#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <sys/types.h>

// A file by device and inode: the same however its path is spelt or linked to.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One line of a key: a source path and the path of its copy, both as the bytes of the file.
struct KeyRow {
    QByteArray source;
    QByteArray copy;
    int number = 0;  // the copy's four digits as a number
    int line = 0;  // the line of the file on which the row starts (1-based)
};

// A key as Save writes it: one line per row, source path, " -> ", copy path, CR LF between
// lines, in the locale's code set. Every copy lies in one folder and has one extension: the
// reader uses them to find the " -> " that ends each source (a source or the folder may hold
// " -> ") and to join back a source that holds a line break.
class KeyFile {
public:
    // Whether a folder (its path bytes) exists; used only to choose between two readings.
    using FolderTest = std::function<bool(const QByteArray&)>;

    // Reads the key's bytes. Throws KeyError naming the line and the reason when they are not
    // a key or cannot be split one way only.
    static KeyFile parse(const QByteArray& bytes, const FolderTest& folderExists = {});
    // The most bytes a key can hold: 10,000 rows of the longest paths. A larger file is refused
    // before it is read.
    static constexpr qint64 kMostBytes = qint64 {10000} * (2 * 4096 + 4 + 2);
    // Reads the key file at `path` (bytes). Throws KeyError.
    static KeyFile read(const QByteArray& path);

    [[nodiscard]] const QList<KeyRow>& rows() const { return m_rows; }
    // The folder all copies lie in, and their extension (without the dot).
    [[nodiscard]] const QByteArray& folder() const { return m_folder; }
    [[nodiscard]] const QByteArray& extension() const { return m_extension; }
    // The copy's name inside the folder: four digits, a dot, the extension.
    [[nodiscard]] QByteArray copyName(const KeyRow& row) const
    {
        return row.copy.mid(m_folder.size() + 1);
    }
    // The bytes the key was read from, and the file that held them (read() only).
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }
    [[nodiscard]] const std::optional<FileIdentity>& file() const { return m_file; }

private:
    QByteArray m_bytes;
    std::optional<FileIdentity> m_file;
    QList<KeyRow> m_rows;
    QByteArray m_folder;
    QByteArray m_extension;
};
