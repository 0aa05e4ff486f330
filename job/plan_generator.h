#pragma once

#include "job/plan_window.h"

class RandomSource;
class EventPump;
class BusyPointer;
class ListMetrics;

// Builds the destination list: every source row gets a distinct random number from 0 to
// N - 1, drawn again until a free one comes up.
class PlanGenerator {
public:
    struct Services {
        RandomSource& random;
        EventPump& events;
        BusyPointer& pointer;
        const ListMetrics& metrics;
    };

    PlanGenerator(const PlanWindow& window, const Services& services);

    // RndZ under the busy pointer; the default pointer comes back on failure too.
    void Funct();
    // Appends one destination row per source row to bat2, then sets bat2's extent.
    // Throws SysError (number 5) at a free number of five digits, leaving the rows so far.
    void RndZ();

    // folder, separator, four digits, a dot, extension; numbers from 10,000 up fail.
    static QString destinationRow(const QString& folder, int number, const QString& extension);
    // r × (count − 1), rounded half to even, for r in [0, 1) and count ≥ 1.
    static int numberFor(double r, int count)
    {
        // This runs for every draw. The product is far below 2^51, so adding 2^52 leaves it no
        // bits for a fraction: the sum is rounded to a whole number in the default rounding
        // mode, half to even, which the program never changes. No branch, no call.
        constexpr double kWhole = 0x1p52;
        return static_cast<int>((r * (count - 1) + kWhole) - kWhole);
    }

private:
    template <typename Random>
    void generate(Random& random);

    const PlanWindow& m_window;
    Services m_services;
};
