/*
 * Folds keyboard, bound keys and pads into six menu moves, each with a held and a pressed state.
 * read() has to run once a tick, since the repeaters count calls and wasHeld_ keeps the state of
 * the call before.
 */
#include "menu/menu_keys.h"

#include "platform/platform.h"

namespace {

// Choose and Back act once a press.
bool repeats(MenuMove m) { return m != MenuMove::Choose && m != MenuMove::Back; }

}  // namespace

bool Repeater::step(bool down) {
    if (!down) {
        heldFor_ = 0;
        return false;
    }
    const int n = heldFor_++;
    // Held from tick 0, a key acts at 0, 24, 29, 34 and so on.
    return n == 0 || (n >= firstRepeat && (n - firstRepeat) % repeatEvery == 0);
}

MenuMoves MenuKeys::read(const PlayerInput& in, const KeyBindings& bindings) {
    const KeySnapshot& k = in.keyboard;
    auto bound = [&](int side, Control c) { return k[bindings.key(side, c)] != 0; };
    auto pad = [&](uint32_t bit) { return (in.padButtons & bit) != 0; };
    MenuMoves moves;
    // The order is that of MenuMove. Forward and Back swap between the sides because they face
    // each other: Left is Back for side 0 and Forward for side 1.
    moves.held = {
        k[scan::Up] != 0 || bound(0, Control::Shoot) || bound(1, Control::Shoot) || pad(platform::padUp),
        k[scan::Down] != 0 || bound(0, Control::Special) || bound(1, Control::Special) || pad(platform::padDown),
        k[scan::Left] != 0 || bound(0, Control::Back) || bound(1, Control::Forward) || pad(platform::padLeft),
        k[scan::Right] != 0 || bound(0, Control::Forward) || bound(1, Control::Back) || pad(platform::padRight),
        k[scan::Enter] != 0 || k[scan::KeypadEnter] != 0 || pad(platform::padSouth) || pad(platform::padStart),
        k[scan::Escape] != 0 || pad(platform::padEast) || pad(platform::padBack),
    };
    for (int m = 0; m < menuMoveCount; ++m) {
        const bool again = repeaters_[m].step(moves.held[m]);
        moves.pressed[m] = repeats(static_cast<MenuMove>(m)) ? again : moves.held[m] && !wasHeld_[m];
    }
    wasHeld_ = moves.held;
    return moves;
}
