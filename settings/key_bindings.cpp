/*
 * Carries key presses from the keys a side has chosen to the default keys the rules read, and
 * keeps the choice free of clashes. `held` reads the raw keyboard and `translate` writes what it
 * finds onto the default keys. `use` is the shared lookup: `valid` finds doubled keys with it, and
 * `bindKey` asks it who has a key before changing anything.
 */
#include "settings/key_bindings.h"

namespace {

constexpr const char* controlNames[controlCount] = {"forward", "back", "shoot", "special"};

}  // namespace

const char* controlName(Control control) { return controlNames[static_cast<int>(control)]; }

std::string bindingName(int side, Control control) {
    return std::string(sideName(sideAt(side))) + "-" + controlName(control);
}

bool reservedKey(int key) {
    return key == scan::Escape || key == scan::Enter || key == scan::KeypadEnter || key == scan::R;
}

Controls KeyBindings::held(const KeySnapshot& keyboard, int side) const {
    Controls c;
    for (int n = 0; n < controlCount; ++n) c.hold(static_cast<Control>(n), keyboard[keys[side][n]] != 0);
    return c;
}

KeySnapshot KeyBindings::translate(const KeySnapshot& keyboard) const {
    KeySnapshot out = keyboard;
    // Bound and default keys of both sides are cleared before any is set, since one side's bound
    // key may be the other's default: clearing and setting in one pass could wipe a press just
    // written. The presses are read from `keyboard`, which stays as it was.
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            out[keys[side][n]] = 0;
            out[keyMap[side][n]] = 0;
        }
    }
    for (int side = 0; side < 2; ++side) {
        const Controls c = held(keyboard, side);
        for (int n = 0; n < controlCount; ++n) {
            if (c.held(static_cast<Control>(n))) out[keyMap[side][n]] = 1;
        }
    }
    return out;
}

std::optional<KeyBindings::Use> KeyBindings::use(int key) const {
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            if (keys[side][n] == key) return Use{side, static_cast<Control>(n)};
        }
    }
    return std::nullopt;
}

bool KeyBindings::valid(std::string& why) const {
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            const int key = keys[side][n];
            const std::string name = bindingName(side, static_cast<Control>(n));
            if (key <= 0 || key > 0xFF) {
                why = name + " is no key";
                return false;
            }
            if (reservedKey(key)) {
                why = name + " is a key the game keeps for itself";
                return false;
            }
            // `use` gives the first control with this key, so a mismatch means an earlier one
            // already has it. The key comes from the table itself, so there is always a result to
            // read.
            const Use first = *use(key);
            if (first.side != side || first.control != static_cast<Control>(n)) {
                why = bindingName(first.side, first.control) + " and " + name + " are the same key";
                return false;
            }
        }
    }
    return true;
}

BindOutcome bindKey(KeyBindings& bindings, int side, Control control, int key, KeyBindings::Use* other) {
    if (reservedKey(key)) return BindOutcome::Reserved;
    const std::optional<KeyBindings::Use> before = bindings.use(key);
    if (before && other != nullptr) *other = *before;
    if (before && before->side != side) return BindOutcome::Taken;
    int& slot = bindings.keys[side][static_cast<int>(control)];
    if (!before || before->control == control) {
        slot = key;
        return BindOutcome::Bound;
    }
    // The displaced control takes the old key before `slot` is overwritten: with forward on A and
    // back on B, giving B to forward leaves back on A.
    bindings.keys[side][static_cast<int>(before->control)] = slot;
    slot = key;
    return BindOutcome::Swapped;
}
