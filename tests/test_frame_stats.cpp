// --stats: frame intervals kept in a fixed-size histogram give the figures
// that sorting every interval gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shell/frame_stats.h"

namespace {

int64_t sortedAt(std::vector<int64_t> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

TEST(FrameStats, HistogramQuantilesMatchSorting) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int64_t> paced(17000, 18500);
    std::vector<int64_t> all;
    IntervalHistogram histogram;
    // Paced frames with hitches: a slow frame now and then, a few stalls of a
    // tenth of a second to a minute, and a clock read twice in one microsecond.
    for (int i = 0; i < 20000; ++i) {
        int64_t v = paced(random);
        if (i % 97 == 0) v = 25000 + i % 9000;
        if (i % 4999 == 0) v = 65535 + 1000 * (i / 4999) * (i / 4999) * 1000;
        if (i == 123) v = 0;
        all.push_back(v);
        histogram.add(v);
    }
    ASSERT_EQ(histogram.count(), all.size());
    for (const double q : {0.0, 0.01, 0.25, 0.5, 0.9, 0.99, 1.0})
        EXPECT_EQ(histogram.quantile(q), sortedAt(all, q)) << q;
}

TEST(FrameStats, LongIntervalsToTheMillisecondExtremesExact) {
    const struct {
        std::vector<int64_t> intervals;
        double q;
        int64_t expected, within;
    } cases[] = {
        {{}, 0.5, 0, 0},
        {{-5}, 0.5, 0, 0},                       // a clock that stepped back counts as 0
        {{65535, 65536, 65537}, 0.0, 65535, 0},  // on both sides of the fine bins' end
        {{65535, 65536, 65537}, 1.0, 65537, 0},
        {{65535, 65536, 65537, 99999}, 0.5, 65536, 1000},
        {{100200, 100400, 100900, 250000}, 0.5, 100400, 1000},           // coarse bins
        {{17000, 30'000'000, 90'000'000}, 0.5, 30'000'000, 21'000'000},  // past the last bin: within it
        {{17000, 30'000'000, 90'000'000}, 1.0, 90'000'000, 0},           // the largest stays exact
    };
    for (const auto& c : cases) {
        IntervalHistogram histogram;
        for (int64_t v : c.intervals) histogram.add(v);
        EXPECT_NEAR(static_cast<double>(histogram.quantile(c.q)), static_cast<double>(c.expected),
                    static_cast<double>(c.within))
            << c.intervals.size() << " intervals, q " << c.q;
    }
}

TEST(FrameStats, SummaryReadsThePacingsFrameStarts) {
    FrameStats stats;
    for (const int64_t start : {1000, 18000, 35000, 52500}) stats.frameStarted(start);
    const std::string line = stats.summary();
    EXPECT_EQ(line.rfind("stats: frames 3 interval_ms min 17.000 median 17.000 p99 17.500 max 17.500 cpu_s ", 0), 0u)
        << line;
    EXPECT_NE(line.find(" present none"), std::string::npos) << line;
}

}  // namespace
