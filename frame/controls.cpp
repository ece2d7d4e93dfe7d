#include "frame/controls.h"

namespace {

Controls fourControls(const KeySnapshot& keys, int side) {
    Controls c;
    for (int n = 0; n < controlCount; ++n) c.hold(static_cast<Control>(n), keys[keyMap[side][n]] != 0);
    return c;
}

Controls withReturn(Controls c, const KeySnapshot& keys) {
    c.hold(Control::Return, keys[scan::R] != 0);
    return c;
}

}  // namespace

Controls controlsOf(const KeySnapshot& keys, int side) { return withReturn(fourControls(keys, side), keys); }

Controls eitherSideControls(const KeySnapshot& keys) {
    return withReturn(Controls{static_cast<uint8_t>(fourControls(keys, 0).bits | fourControls(keys, 1).bits)}, keys);
}

void placeControls(KeySnapshot& keys, int side, Controls controls) {
    for (int n = 0; n < controlCount; ++n) keys[keyMap[side][n]] = controls.held(static_cast<Control>(n)) ? 1 : 0;
}

KeySnapshot snapshotFrom(Controls red, Controls blue) {
    KeySnapshot keys{};
    placeControls(keys, 0, red);
    placeControls(keys, 1, blue);
    if (red.held(Control::Return) || blue.held(Control::Return)) keys[scan::R] = 1;
    return keys;
}

KeySnapshot frameKeys(const FrameControls& f) { return snapshotFrom(f.red, f.blue); }

FrameControls frameControls(const KeySnapshot& keys) { return {controlsOf(keys, 0), controlsOf(keys, 1)}; }

KeyState controlKeys(int side, Controls before, Controls now) {
    KeyState keys;
    placeControls(keys.keyPrev, side, before);
    placeControls(keys.keyNow, side, now);
    return keys;
}
