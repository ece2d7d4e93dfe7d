/*
 * Pairs this side's checksums with the other side's by frame number. Either may arrive first, so
 * both local and remote store their sum and then compare.
 */
#include "online/checksum_log.h"

namespace {

// The map is ordered by frame, so the lowest frame numbers go first, whatever order they arrived
// in.
void keepRecent(std::map<uint32_t, uint64_t>& sums, size_t kept) {
    while (sums.size() > kept) sums.erase(sums.begin());
}

}  // namespace

void ChecksumLog::local(uint32_t frame, uint64_t sum) {
    local_[frame] = sum;
    keepRecent(local_, kept);
    compare(frame);
}

void ChecksumLog::remote(uint32_t frame, uint64_t sum, uint32_t decidedEnd) {
    if (!due(frame) || frame >= decidedEnd) return;
    remote_[frame] = sum;
    keepRecent(remote_, kept);
    compare(frame);
}

void ChecksumLog::compare(uint32_t frame) {
    const auto l = local_.find(frame);
    const auto r = remote_.find(frame);
    if (l == local_.end() || r == remote_.end() || l->second == r->second) return;
    // Sums can arrive out of order: a difference at 32 found after one at 48 moves the mismatch
    // back to 32.
    if (!mismatch_ || frame < *mismatch_) mismatch_ = frame;
}

std::optional<uint64_t> ChecksumLog::localAt(uint32_t frame) const {
    const auto found = local_.find(frame);
    if (found == local_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::pair<uint32_t, uint64_t>> ChecksumLog::latest() const {
    if (local_.empty()) return std::nullopt;
    return *local_.rbegin();
}
