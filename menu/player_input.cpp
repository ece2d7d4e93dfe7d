/*
 * Gathers one tick's input from the platform, and masks from the game the keys that were pressed
 * for the menu.
 */
#include "menu/player_input.h"

#include "platform/platform.h"

PlayerInput PlayerInput::read() {
    PlayerInput in;
    platform::readKeyboard(in.keyboard.data());
    platform::readPadKeys(in.padKeys.data());
    in.padButtons = platform::readPadButtons();
    in.typed = platform::takeTypedText();
    return in;
}

namespace {

void holdBack(bool menuOpen, KeySnapshot& held, KeySnapshot& keys) {
    for (size_t k = 0; k < keys.size(); ++k) {
        // The mark is cleared only by a key that reads up, so it outlasts the menu's closing.
        if (keys[k] == 0) held[k] = 0;
        if (menuOpen && keys[k] != 0) held[k] = 1;
        if (held[k] != 0) keys[k] = 0;
    }
}

}  // namespace

void HeldBack::apply(bool menuOpen, PlayerInput& input) {
    holdBack(menuOpen, keyboard_, input.keyboard);
    holdBack(menuOpen, pads_, input.padKeys);
}
