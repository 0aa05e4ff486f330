#include "platform/clock_random_source.h"

#include <atomic>
#include <chrono>

namespace {

// Sources made within one tick of the clock still start apart.
std::atomic<std::uint64_t> g_sources {0};

}  // namespace

ClockRandomSource::ClockRandomSource()
    : m_state(mix(
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
          mix(g_sources.fetch_add(1, std::memory_order_relaxed) + 1)))
{}
