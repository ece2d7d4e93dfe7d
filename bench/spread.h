// The median and 99th percentile of a benchmark's samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread {
    double median, p99;
};

inline Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))]};
}
