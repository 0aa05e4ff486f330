/*
 * Both public calls share one loop that writes until no byte is left. The sign of the offset picks
 * write or pwrite, so writeAllAt turns a negative offset away before it could be taken for "at the
 * file position".
 */
#include "platform/write_all.h"

#include "platform/eintr.h"

#include <cerrno>
#include <unistd.h>

namespace {

// `offset` below zero: at the file position.
bool writeFrom(int fd, QByteArrayView bytes, off_t offset) noexcept
{
    const char* data = bytes.data();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = retryEintr([&] {
            return offset < 0 ? ::write(fd, data, left) : ::pwrite(fd, data, left, offset);
        });
        if (n < 0)
            return false;
        // Nothing was taken, so another round would repeat the same call without end.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

}  // namespace

bool writeAll(int fd, QByteArrayView bytes) noexcept
{
    return writeFrom(fd, bytes, -1);
}

bool writeAllAt(int fd, QByteArrayView bytes, off_t offset) noexcept
{
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    return writeFrom(fd, bytes, offset);
}
