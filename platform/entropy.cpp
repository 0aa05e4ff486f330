#include "platform/entropy.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Fills `size` bytes with what `get` gives, interrupted calls retried; false where it stops
// short (errno says why, unless it came to an end).
template <typename Get>
bool fill(unsigned char* bytes, size_t size, Get get)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = retryEintr([&] { return get(bytes + got, size - got); });
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace Entropy {

bool fromSystem(std::span<std::uint64_t> values, Wait wait) noexcept
{
    auto* bytes = reinterpret_cast<unsigned char*>(values.data());
    const size_t size = values.size_bytes();
    const unsigned flags = wait == Wait::Never ? GRND_NONBLOCK : 0;
    errno = 0;
    if (fill(bytes, size, [&](void* at, size_t left) { return ::getrandom(at, left, flags); }))
        return true;
    if (errno == EAGAIN)
        return false;  // not ready, and not to be waited for
    // A kernel without the call: its random device.
    const FileDescriptor device(
        retryEintr([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); }));
    return device.get() >= 0 &&
        fill(bytes, size, [&](void* at, size_t left) { return ::read(device.get(), at, left); });
}

bool fromSystem(std::uint64_t& value, Wait wait) noexcept
{
    return fromSystem(std::span<std::uint64_t>(&value, 1), wait);
}

}  // namespace Entropy
