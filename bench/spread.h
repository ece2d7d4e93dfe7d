// The median, 99th percentile and mean of a benchmark's samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread {
    double median, p99, mean;
};

inline Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    return {v[v.size() / 2], v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))],
            sum / static_cast<double>(v.size())};
}
