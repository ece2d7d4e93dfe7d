// Key snapshots of this frame and the previous one, indexed by set-1 scan code
// (E0-prefixed keys at 0x80 + code), and the tests every reader uses on them.
#pragma once

#include <array>
#include <cstdint>

using KeySnapshot = std::array<uint8_t, 256>;  // byte k is 1 while key k is down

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

struct KeyState {
    KeySnapshot keyNow{};
    KeySnapshot keyPrev{};

    // The previous snapshot moves back; `next` becomes this frame's.
    void push(const KeySnapshot& next) {
        keyPrev = keyNow;
        keyNow = next;
    }

    // 0 up, 1 just pressed, 2 just released, 3 held.
    int code(int k) const { return keyNow[k] + 2 * keyPrev[k]; }
    bool held(int k) const { return code(k) % 2 == 1; }
    bool notHeld(int k) const { return code(k) % 2 == 0; }
    bool justPressed(int k) const { return code(k) == 1; }
};
