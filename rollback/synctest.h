// The rollback self-test (--synctest N): every frame is run once, then the
// game saved N frames ago is loaded and those frames are run again with the
// same key snapshots. Each re-run frame must ask for the same effects and end
// in a state with the same checksum, or saving, loading or the rules depend
// on something outside the state.
#pragma once

#include <string>
#include <vector>

#include "frame/effects.h"
#include "frame/keys.h"
#include "game/advance.h"
#include "game/state.h"

class SyncTest {
public:
    using Advance = AdvanceFunction;
    static constexpr int maxDepth = 8;

    explicit SyncTest(int depth);
    SyncTest(int depth, Advance advance);  // tests plant a faulty frame here

    // Runs one frame as advance() does, then re-runs the last `depth` frames
    // from their saved state; the game carries on from the re-run. On a
    // mismatch returns false with `error` naming the frame and what differed.
    bool run(GameState& game, const KeySnapshot& keys, Effects& effects, std::string& error);

private:
    struct Record {
        GameState before;
        KeySnapshot keys;
        Effects effects;
        uint64_t checksumAfter;
    };

    Record& record(size_t age);  // 0 the newest

    int depth_;
    Advance advance_;
    std::vector<Record> ring_;
    size_t newest_ = 0;
    size_t count_ = 0;
    GameState scratch_;
    Effects rerunEffects_;
};
