/*
 * Runs a frame on the live game while recording it, then replays the recorded window from its
 * oldest saved state, comparing effects and checksums frame by frame. The ring of records links
 * the two passes: run() fills the newest slot and record() finds a slot by its age. After a full
 * match the replayed state becomes the game, so the next call builds on it.
 */
#include "rollback/synctest.h"

#include "game/advance.h"
#include "game/checksum.h"
#include "game/effect_text.h"

namespace {

std::string describeEffects(const Effects& first, const Effects& again) {
    const auto& a = first.list();
    const auto& b = again.list();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const auto text = [](const std::vector<Effect>& list, size_t at) {
        if (at >= list.size()) return std::string("nothing");
        std::string quoted(1, '\'');
        quoted += effectText(list[at]);
        quoted += '\'';
        return quoted;
    };
    return "effects: " + text(a, i) + " first, " + text(b, i) + " when run again";
}

}  // namespace

SyncTest::SyncTest(int depth) : SyncTest(depth, ::advance) {}

SyncTest::SyncTest(int depth, Advance advance) : depth_(depth), advance_(advance), ring_(static_cast<size_t>(depth)) {}

// Adding the ring's size before subtracting keeps the unsigned sum from wrapping: with size 4 and
// newest_ 1, age 3 gives (1 + 4 - 3) % 4 = slot 2.
SyncTest::Record& SyncTest::record(size_t age) { return ring_[(newest_ + ring_.size() - age) % ring_.size()]; }

bool SyncTest::run(GameState& game, const KeySnapshot& keys, Effects& effects, std::string& error) {
    newest_ = (newest_ + 1) % ring_.size();
    if (count_ < ring_.size()) ++count_;
    Record& now = record(0);
    now.before = game;
    now.keys = keys;
    advance_(game, keys, now.effects);
    now.checksumAfter = checksum(game);
    effects = now.effects;

    // Until the ring has filled, the oldest record has age count_ - 1, so early calls replay fewer
    // frames than depth.
    scratch_ = record(count_ - 1).before;
    for (size_t age = count_; age-- > 0;) {
        const Record& r = record(age);
        const uint32_t frame = scratch_.frameCount;
        advance_(scratch_, r.keys, rerunEffects_);
        std::string what;
        // Effects are compared before the state, so a frame that differs in both is reported by
        // its effects.
        if (!(rerunEffects_ == r.effects)) {
            what = describeEffects(r.effects, rerunEffects_);
        } else if (checksum(scratch_) != r.checksumAfter) {
            // The first run's state after this frame is the one saved before the next.
            const GameState& first = age == 0 ? game : record(age - 1).before;
            what = "state: " + firstDifference(first, scratch_) + " (first run vs run again)";
        }
        if (!what.empty()) {
            error = "frame " + std::to_string(frame) + " differs when run again from frame " +
                    std::to_string(record(count_ - 1).before.frameCount) + ": " + what;
            return false;
        }
    }
    game = scratch_;
    return true;
}
