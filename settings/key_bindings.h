// Which key of the keyboard drives each of a side's four controls. The rules,
// the trace, the record and the online link all see a side's controls on its
// default keys (keyMap); the keyboard is translated onto them here, so a
// record replays the same whatever the keys of the machine that made it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "frame/controls.h"
#include "frame/keys.h"

namespace scan {
constexpr int Enter = 0x1C;
constexpr int KeypadEnter = 0x9C;
// Steering a replay.
constexpr int Space = 0x39;
constexpr int Period = 0x34;
// Typing an address in the menu.
constexpr int Backspace = 0x0E;
constexpr int V = 0x2F;
constexpr int LeftCtrl = 0x1D;
constexpr int RightCtrl = 0x9D;
// Copying where a waiting host is reachable.
constexpr int C = 0x2E;
}  // namespace scan

// "forward", "back", "shoot", "special".
const char* controlName(Control control);
// The settings file's name of a side's control: "red-shoot".
std::string bindingName(int side, Control control);

// Keys no side may take: Escape and Enter run the menu (and Escape quits),
// R sends the game back to the title.
bool reservedKey(int key);

struct KeyBindings {
    // keys[side][control]: a set-1 code, as in keyMap.
    std::array<std::array<int, controlCount>, 2> keys = keyMap;

    int key(int side, Control control) const { return keys[side][static_cast<int>(control)]; }

    // The snapshot the rules read: every bound key becomes the default key of
    // its control, a default key bound away is up, every other key is as the
    // keyboard has it.
    KeySnapshot translate(const KeySnapshot& keyboard) const;
    // `side`'s controls as the keyboard holds its bound keys (R not included).
    Controls held(const KeySnapshot& keyboard, int side) const;

    struct Use {
        int side;
        Control control;
    };
    // The control `key` drives, if any.
    std::optional<Use> use(int key) const;

    // Eight different keys, none of them reserved or unknown (0); otherwise
    // false, with `why` naming the settings that clash.
    bool valid(std::string& why) const;

    bool operator==(const KeyBindings&) const = default;
};

// What binding a key to a control came to.
enum class BindOutcome {
    Bound,     // the key drives the control now
    Swapped,   // it was another of the side's own keys: the two swapped
    Reserved,  // a key the menu or the game keeps
    Taken,     // the other side's key
};
// Binds `key` to `side`'s `control` unless that is refused; `other` is the
// control the key drove before, for Swapped and Taken.
BindOutcome bindKey(KeyBindings& bindings, int side, Control control, int key, KeyBindings::Use* other = nullptr);
