// The fighter's picture for each action and frame, tinted by side.
#include "screen/sprites.h"

#include <cstddef>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "fighter/player.h"
#include "fighter/poses.h"
#include "frame/constants.h"

namespace {

constexpr int32_t wideShift = 150;  // a wide picture's extra width, which blue (mirrored) is moved left by
// The standing picture's left edge lies this far left of its cell.
constexpr int32_t fighterOffsetX = 35;

}  // namespace

int32_t spriteX(Side side, int32_t pos, int32_t action) {
    int32_t x = lane::cellWidth * pos - fighterOffsetX;
    if (side != Side::Red && wideSprite(action)) x -= wideShift;
    return x;
}

void drawFighter(const Fighter& fighter) {
    compose::setBlendMode(compose::BlendMode::Subtract, 255);
    // Subtracting from white: red keeps its red channel, blue its blue one.
    if (fighter.side == Side::Red) {
        compose::setDrawBright(0, 255, 255);
    } else {
        compose::setDrawBright(255, 255, 0);
    }

    const int s = spriteSlot(fighter.action, fighter.frame);
    if (s >= 0) {
        const size_t slot = static_cast<size_t>(s);
        const int32_t handle = slot < spriteHandles.size() ? spriteHandles[slot] : -1;
        const int32_t x = spriteX(fighter.side, fighter.pos, fighter.action);
        if (fighter.side == Side::Red) {
            compose::drawImage(x, spriteY, handle, true);
        } else {
            compose::drawImageMirrored(x, spriteY, handle, true);
        }
    }

    compose::setDrawBright(255, 255, 255);
    compose::setBlendMode(compose::BlendMode::None, 255);
}
