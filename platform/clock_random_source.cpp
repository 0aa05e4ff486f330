#include "platform/clock_random_source.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// The cheapest clock the processor has; falls back to the steady clock.
inline std::uint64_t clockTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

inline std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

ClockRandomSource::ClockRandomSource()
    : m_state(mix(
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())))
{}

double ClockRandomSource::next()
{
    double r;
    do {
        // Reseed: the clock moves the state on; the odd constant moves it even when the
        // clock reads the same twice (the output mix spreads every bit of both).
        m_state += 0x9e3779b97f4a7c15ULL + clockTicks();
        r = static_cast<double>(mix(m_state) >> 11) * 0x1.0p-53;
    } while (r == m_last);
    m_last = r;
    return r;
}
