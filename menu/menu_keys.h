// The keys that move through the menu: the arrows, either side's keys as
// bound (shoot up, special down, and forward and back toward each side's own
// end of the screen), Enter and Escape, and a pad's D-pad and buttons. A key
// held moves again after a moment, and then quickly.
#pragma once

#include <array>

#include "menu/player_input.h"
#include "settings/key_bindings.h"

enum class MenuMove { Up, Down, Left, Right, Choose, Back };
constexpr int menuMoveCount = 6;

struct MenuMoves {
    std::array<bool, menuMoveCount> pressed{};  // this tick, repeats included
    std::array<bool, menuMoveCount> held{};
    bool operator[](MenuMove m) const { return pressed[static_cast<int>(m)]; }
    bool isHeld(MenuMove m) const { return held[static_cast<int>(m)]; }
};

// A key held down: pressed now, again after `firstRepeat` ticks, then every
// `repeatEvery` ticks.
class Repeater {
public:
    static constexpr int firstRepeat = 24;
    static constexpr int repeatEvery = 5;
    bool step(bool down);

private:
    int heldFor_ = 0;
};

class MenuKeys {
public:
    MenuMoves read(const PlayerInput& input, const KeyBindings& bindings);

private:
    std::array<Repeater, menuMoveCount> repeaters_;
    std::array<bool, menuMoveCount> wasHeld_{};
};
