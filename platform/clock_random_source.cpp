#include "platform/clock_random_source.h"

#include "platform/entropy.h"

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace {

// Sources made within one tick of the clock still start apart.
std::atomic<std::uint64_t> g_sources {0};

// One step of a splitmix sequence: the counter moved on, then mixed.
std::uint64_t splitMix(std::uint64_t z)
{
    return Entropy::mix(z + Entropy::kStep);
}

}  // namespace

std::uint64_t startingEntropy()
{
    std::uint64_t value = 0;
    if (!Entropy::fromSystem(value, Entropy::Wait::UntilReady)) {
        const int local = 0;
        value = splitMix(static_cast<std::uint64_t>(getpid())) ^
            splitMix(reinterpret_cast<std::uintptr_t>(&local)) ^
            splitMix(static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    return value ^ splitMix(g_sources.fetch_add(1, std::memory_order_relaxed) + 1);
}
