#pragma once

#include "platform/entropy.h"
#include "platform/random_source.h"

#include <chrono>
#include <cstdint>
#include <ctime>

// The clock the program's random source reads: the wall clock's seconds before every draw,
// and its finest reading once, when the source is made.
struct WallClock {
    static std::time_t seconds() { return std::time(nullptr); }
    static std::uint64_t ticks()
    {
        return static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count());
    }
};

// 64 bits from the system's entropy (getrandom); where the system has none to give, what
// differs between processes (the process, its addresses, the monotonic clock). Sources made
// one after the other in one process get different values.
std::uint64_t startingEntropy();

// Reseeds from the clock before every draw by mixing the clock reading into a running
// state, so two draws never repeat even when the clock has not moved in between. The state
// starts from the system's entropy mixed with the clock: whoever knows when a plan was made
// cannot make the same draws again.
//
// The clock is the wall clock's seconds, time(), which the C library reads from the vDSO
// without a system call: of this system's clocks it costs least (bench_clocks measures them
// side by side). A plan draws about N·ln N times, so the clock is a good part of what a draw
// costs. next() is inline and the class final, so a caller that knows it has this
// source draws without a virtual call.
template <class Clock>
class BasicClockRandomSource final : public RandomSource {
public:
    BasicClockRandomSource()
        : m_state(Entropy::mix(startingEntropy() ^ Entropy::mix(Clock::ticks())))
    {}

    double next() override
    {
        double r;
        do {
            // Reseed: the clock moves the state on; the odd constant moves it even when
            // the clock reads the same twice (the output mix spreads every bit of both).
            m_state += Entropy::kStep + static_cast<std::uint64_t>(Clock::seconds());
            r = static_cast<double>(Entropy::mix(m_state) >> 11) * 0x1.0p-53;
        } while (r == m_last);
        m_last = r;
        return r;
    }

private:
    std::uint64_t m_state;
    double m_last = -1.0;
};

using ClockRandomSource = BasicClockRandomSource<WallClock>;
