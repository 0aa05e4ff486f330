#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

// The ranks (from 0) of `count` items in the order `less` sets; items neither less than the
// other share the mean of their ranks.
template <typename Less>
[[nodiscard]] std::vector<double> ranksBy(size_t count, Less less)
{
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t {0});
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<double> ranks(count);
    for (size_t first = 0; first < count;) {
        size_t last = first;
        while (last + 1 < count && !less(order[first], order[last + 1]))
            ++last;
        const double mean = (static_cast<double>(first) + static_cast<double>(last)) / 2;
        for (size_t k = first; k <= last; ++k)
            ranks[order[k]] = mean;
        first = last + 1;
    }
    return ranks;
}

// The ranks of numbers, ties sharing their mean.
[[nodiscard]] inline std::vector<double> ranksOf(const std::vector<double>& values)
{
    return ranksBy(values.size(),
                   [&](size_t left, size_t right) { return values[left] < values[right]; });
}

// Spearman's rank correlation of two rank series of one length (as ranksBy gives): the
// correlation of the ranks, from -1 to 1. Not a number for fewer than two items, or where a
// series has all its items tied.
[[nodiscard]] inline double spearmanOfRanks(const std::vector<double>& first,
                                            const std::vector<double>& second)
{
    const size_t count = first.size();
    if (count != second.size() || count < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const double mean = (static_cast<double>(count) - 1) / 2;  // of every rank series
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (size_t i = 0; i < count; ++i) {
        sxy += (first[i] - mean) * (second[i] - mean);
        sxx += (first[i] - mean) * (first[i] - mean);
        syy += (second[i] - mean) * (second[i] - mean);
    }
    if (sxx == 0 || syy == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return sxy / std::sqrt(sxx * syy);
}
