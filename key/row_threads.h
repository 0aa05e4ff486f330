#pragma once

#include <algorithm>
#include <thread>

// How many threads go through `rows` rows of a key when `requested` are asked for (0: one a
// core, at most eight): never more than the rows, never fewer than one.
[[nodiscard]] inline int rowThreads(int requested, int rows)
{
    const int threads = requested > 0
        ? requested
        : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    return std::max(1, std::min(threads, rows));
}
