/*
 * Keeps the counts of one while, which opens with a refusal and is closed by the first tick() or
 * refused() after its time is up.
 */
#include "lobby/refusal_log.h"

void RefusalLog::refused(const char* kind, const std::string& line, int64_t nowMs) {
    // First, so that this refusal is not counted in a while already over.
    tick(nowMs);
    if (!whileStartMs_) whileStartMs_ = nowMs;
    ++refusals_;
    ++byKind_[kind];
    if (line.empty() || lines_ >= rule_.linesPerWhile) return;
    ++lines_;
    log_(line);
}

void RefusalLog::tick(int64_t nowMs) {
    if (!whileStartMs_ || nowMs - *whileStartMs_ < rule_.whileMs) return;
    // With 50 refusals and 20 lines written, a summary is due.
    if (refusals_ > lines_) {
        std::string kinds;
        for (const auto& [kind, count] : byKind_)
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
        log_(std::to_string(refusals_) + " requests refused in the last " + std::to_string(rule_.whileMs / 1000) +
             " s (" + kinds + ")");
    }
    whileStartMs_.reset();
    lines_ = 0;
    refusals_ = 0;
    byKind_.clear();
}
