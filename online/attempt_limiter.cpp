/*
 * Gives each address a bucket of attempts that refills with elapsed time and is drained by each
 * attempt allowed.
 */
#include "online/attempt_limiter.h"

#include <algorithm>

bool AttemptLimiter::allow(uint32_t address, uint32_t nowMs) {
    auto bucket = std::find_if(buckets_.begin(), buckets_.end(), [&](const Bucket& b) { return b.address == address; });
    if (bucket == buckets_.end()) {
        if (buckets_.size() >= tracked) {
            // The comparison is reversed, so the minimum is the address unseen for longest.
            buckets_.erase(std::min_element(buckets_.begin(), buckets_.end(), [&](const Bucket& a, const Bucket& b) {
                return nowMs - a.lastMs > nowMs - b.lastMs;
            }));
        }
        buckets_.push_back({address, burst, nowMs});
        bucket = buckets_.end() - 1;
    }
    const double seconds = static_cast<double>(nowMs - bucket->lastMs) / 1000.0;
    // A refusal costs nothing: four at once leave 0, a try 500 ms later fails at 0.5, and the next
    // 500 ms on passes at 1.0.
    bucket->attempts = std::min(burst, bucket->attempts + seconds * perSecond);
    bucket->lastMs = nowMs;
    if (bucket->attempts < 1.0) return false;
    bucket->attempts -= 1.0;
    return true;
}
