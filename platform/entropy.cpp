#include "platform/entropy.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace Entropy {

bool fromSystem(std::uint64_t& value, Wait wait) noexcept
{
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    const unsigned flags = wait == Wait::Never ? GRND_NONBLOCK : 0;
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(bytes + got, sizeof value - got, flags);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    if (got == sizeof value)
        return true;
    if (errno == EAGAIN)
        return false;  // not ready, and not to be waited for
    // A kernel without the call: its random device.
    const FileDescriptor device(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (device.get() < 0)
        return false;
    got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::read(device.get(), bytes + got, sizeof value - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return got == sizeof value;
}

}  // namespace Entropy
