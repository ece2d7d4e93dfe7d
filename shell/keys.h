// Key snapshots of this frame and the previous one, indexed by set-1 scan code
// (E0-prefixed keys at 0x80 + code), and the tests every reader uses on them.
#pragma once

#include <cstdint>

extern uint8_t keyNow[256];
extern uint8_t keyPrev[256];

namespace scan {
constexpr int Escape = 0x01;
constexpr int W = 0x11;
constexpr int R = 0x13;
constexpr int A = 0x1E;
constexpr int S = 0x1F;
constexpr int D = 0x20;
constexpr int Up = 0xC8;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int Down = 0xD0;
}  // namespace scan

// 0 up, 1 just pressed, 2 just released, 3 held.
inline int keyCode(int k) { return keyNow[k] + 2 * keyPrev[k]; }
inline bool keyHeld(int k) { return keyCode(k) % 2 == 1; }
inline bool keyNotHeld(int k) { return keyCode(k) % 2 == 0; }
inline bool keyJustPressed(int k) { return keyCode(k) == 1; }
