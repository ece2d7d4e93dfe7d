/*
 * Translates between raw key snapshots and each side's control bits, in both directions, with
 * keyMap linking the two. The four fighter controls go through loops over controlCount, while
 * Return has one key shared by both sides and is handled apart. A snapshot built from two sides
 * therefore reads back with Return held on both, even if only one held it.
 */
#include "frame/controls.h"

namespace {

Controls fourControls(const KeySnapshot& keys, Side side) {
    Controls c;
    for (int n = 0; n < controlCount; ++n) {
        const auto control = static_cast<Control>(n);
        c.hold(control, keys[controlKey(side, control)] != 0);
    }
    return c;
}

Controls withReturn(Controls c, const KeySnapshot& keys) {
    c.hold(Control::Return, keys[scan::R] != 0);
    return c;
}

}  // namespace

Controls controlsOf(const KeySnapshot& keys, Side side) { return withReturn(fourControls(keys, side), keys); }

Controls eitherSideControls(const KeySnapshot& keys) {
    // Both key sets land on the same bits, so D and Left each give Forward.
    const auto bits = static_cast<uint8_t>(fourControls(keys, Side::Red).bits | fourControls(keys, Side::Blue).bits);
    return withReturn(Controls{bits}, keys);
}

void placeControls(KeySnapshot& keys, Side side, Controls controls) {
    for (int n = 0; n < controlCount; ++n) {
        const auto control = static_cast<Control>(n);
        keys[controlKey(side, control)] = controls.held(control) ? 1 : 0;
    }
}

KeySnapshot snapshotFrom(Controls red, Controls blue) {
    KeySnapshot keys{};
    placeControls(keys, Side::Red, red);
    placeControls(keys, Side::Blue, blue);
    if (red.held(Control::Return) || blue.held(Control::Return)) keys[scan::R] = 1;
    return keys;
}

KeySnapshot frameKeys(const FrameControls& f) { return snapshotFrom(f.red, f.blue); }

FrameControls frameControls(const KeySnapshot& keys) {
    return {controlsOf(keys, Side::Red), controlsOf(keys, Side::Blue)};
}

// Return is dropped from both frames, since placeControls writes only the four fighter keys.
KeyState controlKeys(Side side, Controls before, Controls now) {
    KeyState keys;
    placeControls(keys.keyPrev, side, before);
    placeControls(keys.keyNow, side, now);
    return keys;
}
