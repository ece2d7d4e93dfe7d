#include "lobby/rate_limit.h"

#include <algorithm>

namespace {
// A full table is swept at most this often, so that a flood from many
// addresses cannot make every request pay for a sweep.
constexpr int64_t sweepEveryMs = 1000;
}  // namespace

bool RateLimiter::makeRoom(int64_t nowMs) {
    if (table_.size() < maxSources_) return true;
    if (lastSweepMs_ && nowMs - *lastSweepMs_ < sweepEveryMs) return false;
    lastSweepMs_ = nowMs;
    std::erase_if(table_, [&](const auto& item) { return item.second.due <= nowMs; });
    return table_.size() < maxSources_;
}

RateLimiter::Verdict RateLimiter::take(uint32_t source, int64_t nowMs) {
    auto it = table_.find(source);
    if (it == table_.end()) {
        // A new address when the table is full and nothing can be forgotten:
        // refused, so that memory stays bounded during a flood from many.
        if (!makeRoom(nowMs)) return Verdict::Limited;
        it = table_.emplace(source, Entry{nowMs, false}).first;
    }
    Entry& e = it->second;
    const int64_t start = std::max(e.due, nowMs);
    const int64_t span = static_cast<int64_t>(rule_.burst) * rule_.intervalMs;
    if (start + rule_.intervalMs - nowMs > span) {
        if (e.told) return Verdict::Limited;
        e.told = true;
        return Verdict::FirstLimited;
    }
    e.due = start + rule_.intervalMs;
    e.told = false;
    return Verdict::Allowed;
}
