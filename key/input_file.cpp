/*
 * Reads a whole file or standard input into memory in 64 KiB blocks until a read returns nothing,
 * turning each failed system call into a KeyError.
 */
#include "key/input_file.h"

#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "platform/eintr.h"
#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile {

QByteArray read(const QByteArray& path, struct stat* opened, const SizeCheck& checkSize)
{
    // Takes errno as an argument, so it is saved before building the message can change it.
    const auto fail = [&path](int error) {
        return KeyError(KeyTexts::tr("Cannot read \"%1\": %2.")
                            .arg(KeyOutput::shown(path), qt_error_string(error)));
    };
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check
    // below.
    const FileDescriptor fd(retryEintr(
        [&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (fd.get() < 0)
        throw fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw fail(errno);
    if (!S_ISREG(st.st_mode))
        throw KeyError(KeyTexts::tr("Cannot read \"%1\": it is not a regular file.")
                           .arg(KeyOutput::shown(path)));
    // Must precede the reserve, so a refused size never allocates memory.
    if (checkSize)
        checkSize(st.st_size);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = retryEintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (n < 0)
            throw fail(errno);
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The file may grow while being read: with 100 bytes at fstat and 150 now, the limit is
        // tested again on 150.
        if (checkSize && bytes.size() > st.st_size)
            checkSize(bytes.size());
    }
    if (opened)
        *opened = st;
    return bytes;
}

QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // A pipe may return short blocks; only 0 means the end.
        const ssize_t n = retryEintr([&] { return ::read(STDIN_FILENO, buffer, sizeof buffer); });
        if (n < 0)
            throw KeyError(
                KeyTexts::tr("Cannot read the standard input: %1.").arg(qt_error_string(errno)));
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

}  // namespace InputFile
