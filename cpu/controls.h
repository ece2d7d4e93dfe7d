// One side's four controls as the computer holds them on a frame, and where
// they go in a key snapshot.
#pragma once

#include <cstdint>

#include "fighter/controls.h"
#include "frame/keys.h"

struct Controls {
    uint8_t bits = 0;  // bit n: Control n held

    bool held(Control c) const { return (bits >> static_cast<int>(c) & 1u) != 0; }
    void hold(Control c, bool down = true) {
        const auto bit = static_cast<uint8_t>(1u << static_cast<int>(c));
        bits = down ? static_cast<uint8_t>(bits | bit) : static_cast<uint8_t>(bits & ~bit);
    }
    bool operator==(const Controls&) const = default;
};

// Replaces `side`'s four keys in `keys` with `controls`, and touches nothing
// else: whatever a person pressed on those keys is gone.
inline void placeControls(KeySnapshot& keys, int side, Controls controls) {
    for (int c = 0; c < controlCount; ++c) {
        keys[keyMap[side][c]] = controls.held(static_cast<Control>(c)) ? 1 : 0;
    }
}

// The key state a fighter of `side` reads when its controls were `before`
// on the previous frame and are `now` on this one.
inline KeyState controlKeys(int side, Controls before, Controls now) {
    KeyState keys;
    for (int c = 0; c < controlCount; ++c) {
        const int k = keyMap[side][c];
        keys.keyPrev[k] = before.held(static_cast<Control>(c)) ? 1 : 0;
        keys.keyNow[k] = now.held(static_cast<Control>(c)) ? 1 : 0;
    }
    return keys;
}
