#include "platform/clock_random_source.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Sources made within one tick of the clock still start apart.
std::atomic<std::uint64_t> g_sources {0};

std::uint64_t splitMix(std::uint64_t z)
{
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

bool systemEntropy(std::uint64_t& value)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    if (got == sizeof value)
        return true;
    // A kernel without the call: its random device.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    got = 0;
    while (got < sizeof value) {
        const ssize_t n = read(fd, bytes + got, sizeof value - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fd);
    return got == sizeof value;
}

}  // namespace

std::uint64_t startingEntropy()
{
    std::uint64_t value = 0;
    if (!systemEntropy(value)) {
        const int local = 0;
        value = splitMix(static_cast<std::uint64_t>(getpid())) ^
            splitMix(reinterpret_cast<std::uintptr_t>(&local)) ^
            splitMix(static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    return value ^ splitMix(g_sources.fetch_add(1, std::memory_order_relaxed) + 1);
}
