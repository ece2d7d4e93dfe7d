// Each side's four controls and the scan codes behind them. The forward key
// points toward the opponent, so blue's arrows mirror red's letters.
#pragma once

#include <array>

#include "frame/keys.h"

enum class Control : int { Forward = 0, Back = 1, Shoot = 2, Special = 3 };
constexpr int controlCount = 4;

// keyMap[side][control]: 0 red, 1 blue.
constexpr std::array<std::array<int, controlCount>, 2> keyMap{{
    {scan::D, scan::A, scan::W, scan::S},
    {scan::Left, scan::Right, scan::Up, scan::Down},
}};

inline int controlKey(int side, Control control) { return keyMap[side][static_cast<int>(control)]; }

inline bool controlHeld(const KeyState& keys, int side, Control control) {
    return keys.held(controlKey(side, control));
}
inline bool controlNotHeld(const KeyState& keys, int side, Control control) {
    return keys.notHeld(controlKey(side, control));
}
inline bool controlJustPressed(const KeyState& keys, int side, Control control) {
    return keys.justPressed(controlKey(side, control));
}

inline const char* sideName(int side) { return side == 0 ? "red" : "blue"; }
