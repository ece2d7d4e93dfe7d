// One side's controls: the four keys that drive a fighter, and R, which sends
// the game back to the title. Keyboard, pads, key scripts, the computer, the
// online link and the record all carry a side's input in this one form; the
// rules read it back out of the frame's key snapshot through keyMap.
#pragma once

#include <array>
#include <cstdint>

#include "frame/keys.h"
#include "frame/side.h"

enum class Control : int { Forward = 0, Back = 1, Shoot = 2, Special = 3, Return = 4 };
constexpr int controlCount = 4;  // the fighter's own: Return is not one of them

// The keys each side's controls stand for in a key snapshot, traces and
// records: keyMap[sideIndex(side)][control]. The forward key points
// toward the opponent, so blue's arrows mirror red's letters.
constexpr std::array<std::array<int, controlCount>, 2> keyMap{{
    {scan::D, scan::A, scan::W, scan::S},
    {scan::Left, scan::Right, scan::Up, scan::Down},
}};

inline int controlKey(Side side, Control control) { return keyMap[sideIndex(side)][static_cast<int>(control)]; }

inline bool controlHeld(const KeyState& keys, Side side, Control control) {
    return keys.held(controlKey(side, control));
}
inline bool controlNotHeld(const KeyState& keys, Side side, Control control) {
    return keys.notHeld(controlKey(side, control));
}
inline bool controlJustPressed(const KeyState& keys, Side side, Control control) {
    return keys.justPressed(controlKey(side, control));
}

inline const char* sideName(Side side) { return side == Side::Red ? "red" : "blue"; }
// The side as the screen writes it.
inline const char* sideTitle(Side side) { return side == Side::Red ? "RED" : "BLUE"; }

// A side's controls held on one frame, bit n for Control n. The bits are also
// the byte the online protocol sends.
struct Controls {
    static constexpr uint8_t valid = 0x1F;  // any other bit is malformed

    uint8_t bits = 0;

    bool held(Control c) const { return (bits >> static_cast<int>(c) & 1u) != 0; }
    void hold(Control c, bool down = true) {
        const auto bit = static_cast<uint8_t>(1u << static_cast<int>(c));
        bits = down ? static_cast<uint8_t>(bits | bit) : static_cast<uint8_t>(bits & ~bit);
    }
    bool operator==(const Controls&) const = default;
};

// `side`'s controls as its keys stand in `keys`, R included.
Controls controlsOf(const KeySnapshot& keys, Side side);
// The controls of whoever sits at this keyboard: either key set (W A S D or
// the arrows, and the pads mapped onto them) counts, R included.
Controls eitherSideControls(const KeySnapshot& keys);
// Replaces `side`'s four keys in `keys` with `controls` and touches nothing
// else (R included): whatever a person pressed on those keys is gone.
void placeControls(KeySnapshot& keys, Side side, Controls controls);
// A frame's key snapshot from both sides' controls: red on W A S D, blue on
// the arrows, R down when either side holds it.
KeySnapshot snapshotFrom(Controls red, Controls blue);
// Both sides' controls in one frame: what a replay keeps of a frame and what
// a watcher is sent.
struct FrameControls {
    Controls red, blue;
    bool operator==(const FrameControls&) const = default;
};
// The key snapshot the rules see for a frame's controls, and back.
KeySnapshot frameKeys(const FrameControls& controls);
FrameControls frameControls(const KeySnapshot& keys);

// The key state a fighter of `side` reads when its controls were `before`
// on the previous frame and are `now` on this one.
KeyState controlKeys(Side side, Controls before, Controls now);
