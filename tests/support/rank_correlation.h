#pragma once

#include "key/rank_correlation.h"

#include <limits>
#include <vector>

// Spearman's rank correlation of two series of one length, ties ranked at their mean, as the
// companion's audit reckons it. Not a number where a series has fewer than two values or all of
// them equal, so that a check of its size fails there.
template <typename X, typename Y>
double spearmanRho(const std::vector<X>& x, const std::vector<Y>& y)
{
    if (x.size() != y.size())
        return std::numeric_limits<double>::quiet_NaN();
    return spearmanOfRanks(ranksBy(x.size(), [&](size_t a, size_t b) { return x[a] < x[b]; }),
                           ranksBy(y.size(), [&](size_t a, size_t b) { return y[a] < y[b]; }));
}
