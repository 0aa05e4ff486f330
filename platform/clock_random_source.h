#pragma once

#include "platform/random_source.h"

#include <cstdint>
#include <ctime>

// Reseeds from the clock before every draw by mixing the clock reading into a running
// state, so two draws never repeat even when the clock has not moved in between.
//
// The clock is the wall clock's seconds, time(), which the C library reads from the vDSO
// without a system call: of this system's clocks it costs least (bench_clocks: 1.2 to 1.8 ns
// a reading, against 2.7 to 6 ns for the coarse clocks, 9 to 11 ns for rdtsc and 21 to 25 ns
// for CLOCK_MONOTONIC). A plan draws about N·ln N times, so the clock is a good part of what
// a draw costs. next() is inline and the class final, so a caller that knows it has this
// source draws without a virtual call.
class ClockRandomSource final : public RandomSource {
public:
    ClockRandomSource();

    double next() override
    {
        double r;
        do {
            // Reseed: the clock moves the state on; the odd constant moves it even when
            // the clock reads the same twice (the output mix spreads every bit of both).
            m_state += 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(std::time(nullptr));
            r = static_cast<double>(mix(m_state) >> 11) * 0x1.0p-53;
        } while (r == m_last);
        m_last = r;
        return r;
    }

private:
    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t m_state;
    double m_last = -1.0;
};
