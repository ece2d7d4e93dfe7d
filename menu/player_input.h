// What the people at this machine did in one tick, before anything is made of
// it: the keyboard as it is, the pads (on the fighters' default keys, and as
// menu buttons) and the text typed. The menu reads it whole; the game reads
// the keys through the bindings.
#pragma once

#include <cstdint>
#include <string>

#include "frame/keys.h"

struct PlayerInput {
    KeySnapshot keyboard{};   // by set-1 code, no pads
    KeySnapshot padKeys{};    // the pads on W A S D, the arrows and R
    uint32_t padButtons = 0;  // platform::padUp ... padBack, any pad
    std::string typed;        // text typed since the last tick

    // Reads the platform's keyboard, pads and typed text.
    static PlayerInput read();
};

// Keeps keys a person pressed for the menu away from the game: every key held
// while the menu is open stays hidden from the game until it is let go, so
// the Escape that closes the menu does not also quit, nor the key that picks
// PLAY also shoot.
class HeldBack {
public:
    // `menuOpen`: the menu was open during this tick, before or after it
    // handled the keys. Hides what has to be hidden in `input`.
    void apply(bool menuOpen, PlayerInput& input);

private:
    KeySnapshot keyboard_{};
    KeySnapshot pads_{};
};
