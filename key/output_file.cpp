#include "key/output_file.h"

#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"

#include "platform/file_descriptor.h"
#include "platform/hidden_files.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return qt_error_string(error);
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
    const QByteArray folderPath = folderOf(path);
    const FileDescriptor folder(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw failure(path, errno);
    HiddenFiles::sweep(folder.get(), "save");
    QByteArray temporary;
    FileDescriptor fd(HiddenFiles::create(folder.get(), "save", 0666, temporary));
    if (fd.get() < 0)
        throw failure(path, errno);
    HiddenFiles::Pending hidden(folder.get(), temporary);
    int error = 0;
    if (!writeAll(fd.get(), bytes))
        error = errno;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (!fd.close() && error == 0)
        error = errno;
    if (error == 0) {
        const int renamed = replace
            ? ::renameat(folder.get(), hidden.name(), AT_FDCWD, path.constData())
            : HiddenFiles::nameNoReplace(folder.get(), hidden.name(), AT_FDCWD, path.constData());
        if (renamed != 0)
            error = errno;
    }
    if (error != 0) {
        if (error == EEXIST)
            throw KeyError(KeyTexts::tr("\"%1\" already exists; add --force to replace it.")
                               .arg(KeyOutput::shown(path)));
        throw failure(path, error);
    }
    hidden.named();
    // The folder already open, not its path again, which may name another folder by now.
    const FileDescriptor sync(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync.get() >= 0)
        ::fsync(sync.get());
}

}  // namespace OutputFile
