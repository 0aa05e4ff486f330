#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// The whole content of the file at `path`; a file that cannot be opened reads as
// "<unreadable>", so a failed comparison says why.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// The helpers that make files return false, saying why, when they cannot: the test checks the
// result (QVERIFY(writeFile(...))) and stops there, instead of going on over a missing file.

// Writes `content` as the whole file at `path`.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    if (f.write(content) != content.size() || !f.flush()) {
        qWarning("short write to %s: %s", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

// Every entry of a folder, hidden ones too, sorted by name with case ignored.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Makes files (and their folders) under `root`, each holding its own name; returns false
// on the first failure.
[[nodiscard]] inline bool makeFiles(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = root + QLatin1Char('/') + name;
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray content = name.toUtf8();
        if (f.write(content) != content.size())
            return false;
    }
    return true;
}

// The whole content of the file whose path is exactly `path` (bytes), or "<unreadable>".
inline QByteArray readFileBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<unreadable>");
    QByteArray out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Makes the file whose path is exactly `path` (bytes), holding `content`.
[[nodiscard]] inline bool writeFileBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), content.size()) == content.size();
    return ::close(fd) == 0 && ok;
}

// Gives the file or folder at `path` the mode `mode` for a scope and gives it back its own
// mode at the end, so that a folder a test closes (write-only, read-only) can be removed again
// by an ordinary user. Declare it after the temporary folder that holds `path`.
class ModeScope {
public:
    ModeScope(const QString& path, mode_t mode) : m_path(QFile::encodeName(path))
    {
        struct stat st {};
        if (::lstat(m_path.constData(), &st) != 0) {
            qWarning("cannot stat %s", m_path.constData());
            return;
        }
        if (::chmod(m_path.constData(), mode) != 0) {
            qWarning("cannot chmod %s", m_path.constData());
            return;
        }
        m_old = st.st_mode & 07777;
    }
    ~ModeScope()
    {
        if (m_old)
            ::chmod(m_path.constData(), *m_old);
    }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;
    // Whether the mode was changed.
    [[nodiscard]] bool ok() const { return m_old.has_value(); }

private:
    QByteArray m_path;
    std::optional<mode_t> m_old;
};

// A temporary folder whose tree may hold names of any bytes: QTemporaryDir cannot remove a
// name that is not UTF-8, so this one removes its tree by bytes.
class ByteNamedTempDir {
public:
    ~ByteNamedTempDir()
    {
        ::nftw(
            bytes().constData(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // The folder's path as bytes, and a name's under it.
    QByteArray bytes() const { return QFile::encodeName(m_dir.path()); }
    QByteArray bytes(const QByteArray& name) const { return bytes() + '/' + name; }

private:
    QTemporaryDir m_dir;
};
