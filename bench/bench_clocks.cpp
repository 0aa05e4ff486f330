// What one reading of each clock of this system costs, and what one draw of the plan's
// random source costs with the clock it uses. The clocks that the C library serves from
// the vDSO are read without a system call.
#include "platform/clock_random_source.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr int kReads = 1000000;
// An odd number, so that the median is one real run: index 10, with ten runs on either side.
constexpr int kRuns = 21;

// Median nanoseconds per call of `read` over kRuns runs of kReads calls.
template <typename F>
double perCall(F read)
{
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        std::uint64_t sum = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i)
            sum += read();
        const auto stop = std::chrono::steady_clock::now();
        // The empty asm claims to use the sum, which keeps the compiler from dropping the reads as
        // dead code.
        asm volatile("" : : "r"(sum));
        // A run of 25,000,000 ns over a million reads gives 25 ns per call, loop and addition
        // included.
        runs.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / kReads);
    }
    std::sort(runs.begin(), runs.end());
    // A few runs disturbed by other processes move the median far less than they would a mean.
    return runs[runs.size() / 2];
}

std::uint64_t clockNs(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    // The seconds are widened first, so the product is formed in 64 bits.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + ts.tv_nsec;
}

// The default id of -1 marks a row without a clock id, for which no resolution can be asked.
void row(const char* name, double ns, clockid_t id = -1)
{
    if (id >= 0) {
        timespec res;
        clock_getres(id, &res);
        std::printf("%-26s %6.2f ns   resolution %ld ns\n", name, ns,
                    static_cast<long>(res.tv_sec * 1000000000L + res.tv_nsec));
    } else {
        std::printf("%-26s %6.2f ns\n", name, ns);
    }
}

}  // namespace

int main()
{
#if defined(__x86_64__) || defined(__i386__)
    row("rdtsc", perCall([] { return static_cast<std::uint64_t>(__rdtsc()); }));
    // Unlike rdtsc, rdtscp waits for the instructions before it to execute, and that wait is part
    // of its cost.
    row("rdtscp", perCall([] {
            unsigned aux;
            return static_cast<std::uint64_t>(__rdtscp(&aux));
        }));
#endif
    row("CLOCK_MONOTONIC", perCall([] { return clockNs(CLOCK_MONOTONIC); }), CLOCK_MONOTONIC);
    row("CLOCK_MONOTONIC_RAW", perCall([] { return clockNs(CLOCK_MONOTONIC_RAW); }),
        CLOCK_MONOTONIC_RAW);
    row("CLOCK_MONOTONIC_COARSE", perCall([] { return clockNs(CLOCK_MONOTONIC_COARSE); }),
        CLOCK_MONOTONIC_COARSE);
    row("CLOCK_REALTIME", perCall([] { return clockNs(CLOCK_REALTIME); }), CLOCK_REALTIME);
    row("CLOCK_REALTIME_COARSE", perCall([] { return clockNs(CLOCK_REALTIME_COARSE); }),
        CLOCK_REALTIME_COARSE);
    row("CLOCK_BOOTTIME", perCall([] { return clockNs(CLOCK_BOOTTIME); }), CLOCK_BOOTTIME);
    // The microseconds alone would not do as a time, but the sum needs only some value that
    // depends on the call.
    row("gettimeofday", perCall([] {
            timeval tv;
            gettimeofday(&tv, nullptr);
            return static_cast<std::uint64_t>(tv.tv_usec);
        }));
    row("time", perCall([] { return static_cast<std::uint64_t>(std::time(nullptr)); }));
    row("std::chrono::steady_clock", perCall([] {
            return static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }));
    ClockRandomSource random;
    // The lambda holds a reference, so all runs draw from the same source; the multiplication and
    // the cast are timed along with the draw.
    row("ClockRandomSource::next",
        perCall([&] { return static_cast<std::uint64_t>(random.next() * 1e9); }));
    return 0;
}
