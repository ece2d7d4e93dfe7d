// Requests per source address: a burst, then one every `intervalMs`. The
// table is bounded; an address whose allowance is whole again carries no
// information and is forgotten first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

class RateLimiter {
public:
    struct Rule {
        uint32_t burst = 20;
        int64_t intervalMs = 3000;
    };
    enum class Verdict {
        Allowed,
        Limited,       // again
        FirstLimited,  // the first refusal since the address was last allowed: worth a log line
    };

    RateLimiter(size_t maxSources, Rule rule) : maxSources_(maxSources), rule_(rule) {}
    Verdict take(uint32_t source, int64_t nowMs);
    size_t sources() const { return table_.size(); }

private:
    struct Entry {
        int64_t due = 0;  // when the allowance is whole again
        bool told = false;
    };
    bool makeRoom(int64_t nowMs);

    size_t maxSources_;
    Rule rule_;
    std::unordered_map<uint32_t, Entry> table_;
    std::optional<int64_t> lastSweepMs_;
};
