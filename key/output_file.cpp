#include "key/output_file.h"

#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

KeyError failure(const QByteArray& path, int error)
{
    return KeyError(
        KeyTexts::tr("Cannot write \"%1\": %2.").arg(KeyOutput::shown(path), reason(error)));
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Removes the hidden temporary files of Save and of earlier runs whose process is gone.
void sweep(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = QByteArrayLiteral(".tallowick-");
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".save"))
            continue;
        const qsizetype dash = name.indexOf('-', prefix.size());
        bool number = false;
        const qint64 pid = name.mid(prefix.size(), dash - prefix.size()).toLongLong(&number);
        if (dash < 0 || !number || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

}  // namespace

namespace OutputFile {

void checkWritable(const QByteArray& path, bool replace)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw failure(path, errno);
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw KeyError(KeyTexts::tr("Cannot write \"%1\": it is not a regular file.")
                           .arg(KeyOutput::shown(path)));
    if (!replace)
        throw KeyError(KeyTexts::tr("\"%1\" already exists; add --force to replace it.")
                           .arg(KeyOutput::shown(path)));
}

void write(const QByteArray& path, const QByteArray& bytes, bool replace)
{
    checkWritable(path, replace);
    const QByteArray folder = folderOf(path);
    sweep(folder);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/.tallowick-" + QByteArray::number(::getpid()) + '-' +
            QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".save";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0666);
        if (fd < 0 && errno != EEXIST)
            throw failure(path, errno);
    }
    if (fd < 0)
        throw failure(path, EEXIST);
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (replace) {
            if (::rename(temporary.constData(), path.constData()) != 0)
                error = errno;
        } else if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(),
                               RENAME_NOREPLACE) != 0) {
            // File systems without the flag: a link refuses a taken name just as well.
            error = errno;
            if (error == EINVAL || error == ENOSYS) {
                error = ::link(temporary.constData(), path.constData()) == 0 ? 0 : errno;
                ::unlink(temporary.constData());
            }
        }
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        if (error == EEXIST)
            throw KeyError(KeyTexts::tr("\"%1\" already exists; add --force to replace it.")
                               .arg(KeyOutput::shown(path)));
        throw failure(path, error);
    }
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace OutputFile
