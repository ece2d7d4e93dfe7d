// The lobby's log under a flood: each refusal is counted, the first few of
// a while are written a line each, and when the while is over one line
// sums up what was refused in it, by kind, if not every refusal had a line
// of its own. A flood of requests then costs the log a line or two a while.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class RefusalLog {
public:
    using Log = std::function<void(const std::string&)>;
    struct Rule {
        size_t linesPerWhile = 20;
        int64_t whileMs = 10000;
    };

    RefusalLog(Log log, Rule rule) : log_(std::move(log)), rule_(rule) {}
    // A refusal of `kind` ("asked too often", "full"); `line` is written if
    // the while has lines left, and if it is not empty (a refusal that is
    // only counted).
    void refused(const char* kind, const std::string& line, int64_t nowMs);
    // Writes the summary of a while that is over.
    void tick(int64_t nowMs);

private:
    Log log_;
    Rule rule_;
    std::optional<int64_t> whileStartMs_;
    size_t lines_ = 0;
    uint64_t refusals_ = 0;
    std::map<std::string, uint64_t> byKind_;
};
