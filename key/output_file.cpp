/*
 * Puts bytes under a name in one step, so a reader finds the old file or the whole new one.
 * write() asks checkWritable() first, opens the target's folder and does the rest through that
 * descriptor: temporary file, flush, close, rename, then a flush of the folder. The order matters,
 * since the rename must come after the data is on disk.
 */
#include "key/output_file.h"

#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/hidden_files.h"
#include "platform/paths.h"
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

// The folder a path names its file in, and the file's name there: "a/b" gives "a" and "b",
// "b" gives "." and "b", "/b" gives "/" and "b".
struct Place {
    QByteArray folder;
    QByteArray name;
};

Place placeOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf(kPathSeparatorByte);
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArray(1, kPathSeparatorByte) : path.left(slash), path.mid(slash + 1)};
}

}  // namespace

namespace OutputFile {

void checkWritable(const QByteArray& path, bool replace)
{
    // lstat looks at the name itself, so a link counts as existing even when its target is gone,
    // and replacing it later replaces the link, not what it points to.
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
    const Place place = placeOf(path);
    // An O_PATH descriptor needs no read permission on the folder and serves the *at calls, but it
    // cannot be flushed, which is why the folder is opened again at the end.
    const FileDescriptor folder(retryEintr(
        [&] { return ::open(place.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (folder.get() < 0)
        throw failure(path, errno);
    HiddenFiles::sweep(folder.get(), HiddenFiles::kSaveUse);
    QByteArray temporary;
    FileDescriptor fd(HiddenFiles::create(folder.get(), HiddenFiles::kSaveUse, 0666, temporary));
    if (fd.get() < 0)
        throw failure(path, errno);
    HiddenFiles::Pending hidden(folder.get(), temporary);
    // Holds the first failure. Each later step runs only while it is 0, except the close, which
    // always runs but reports only when nothing failed before it.
    int error = 0;
    if (!writeAll(fd.get(), bytes))
        error = errno;
    if (error == 0 && retryEintr([&] { return ::fsync(fd.get()); }) != 0)
        error = errno;
    // Closed before the rename because some file systems report a failed write only here.
    if (!fd.close() && error == 0)
        error = errno;
    // Named in the folder already open, not through its path again, which may name another
    // folder by now.
    if (error == 0) {
        const char* const name = place.name.constData();
        const auto renameOver = [&] {
            return retryEintr(
                [&] { return ::renameat(folder.get(), hidden.name(), folder.get(), name); });
        };
        // A file system that cannot refuse a taken name gets a plain rename, as Save does: the
        // name was free when checked.
        int renamed = replace
            ? renameOver()
            : HiddenFiles::nameNoReplace(folder.get(), hidden.name(), folder.get(), name);
        if (renamed != 0 && !replace && errno == EOPNOTSUPP)
            renamed = renameOver();
        if (renamed != 0)
            error = errno;
    }
    // EEXIST means the name was taken after checkWritable() found it free, so the message is the
    // same as there.
    if (error != 0) {
        if (error == EEXIST)
            throw KeyError(KeyTexts::tr("\"%1\" already exists; add --force to replace it.")
                               .arg(KeyOutput::shown(path)));
        throw failure(path, error);
    }
    hidden.named();
    const FileDescriptor sync(retryEintr(
        [&] { return ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // Makes the new name itself survive a crash. The file is already in place, so a failure here
    // is not reported.
    if (sync.get() >= 0)
        retryEintr([&] { return ::fsync(sync.get()); });
}

}  // namespace OutputFile
