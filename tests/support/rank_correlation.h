#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

// The ranks of `values` from 0, tied values sharing the mean of their ranks.
template <typename T>
std::vector<double> ranksOf(const std::vector<T>& values)
{
    std::vector<size_t> at(values.size());
    std::iota(at.begin(), at.end(), size_t {0});
    std::stable_sort(at.begin(), at.end(),
                     [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (size_t first = 0; first < at.size();) {
        size_t last = first;
        while (last + 1 < at.size() && !(values[at[first]] < values[at[last + 1]]))
            ++last;
        const double mean = (static_cast<double>(first) + static_cast<double>(last)) / 2;
        for (size_t k = first; k <= last; ++k)
            ranks[at[k]] = mean;
        first = last + 1;
    }
    return ranks;
}

// Spearman's rank correlation of two series of one length: the correlation of their ranks,
// from -1 to 1. Not a number where a series has fewer than two values or all of them equal,
// so that a check of its size fails there.
template <typename X, typename Y>
double spearmanRho(const std::vector<X>& x, const std::vector<Y>& y)
{
    if (x.size() != y.size() || x.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> rx = ranksOf(x), ry = ranksOf(y);
    const double mean = (static_cast<double>(x.size()) - 1) / 2;  // of every rank series
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxy += (rx[i] - mean) * (ry[i] - mean);
        sxx += (rx[i] - mean) * (rx[i] - mean);
        syy += (ry[i] - mean) * (ry[i] - mean);
    }
    if (sxx == 0 || syy == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return sxy / std::sqrt(sxx * syy);
}
