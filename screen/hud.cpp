// Gauges, clock and stars, drawn over the lane and the fighters.
#include "screen/hud.h"

#include <algorithm>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "frame/constants.h"
#include "frame/side.h"
#include "match/referee.h"

namespace {

constexpr int gaugeY = 83;
constexpr int gaugeStep = 70;
constexpr int redGaugeX = 3;  // slot 0, outermost; the rest run inward
constexpr int blueGaugeX = 733;

constexpr Modulation loadedSlot{192, 192, 192};

// Slot 2 lies at 3 + 140 = 143 for red and 733 - 140 = 593 for blue.
int gaugeX(Side side, int slot) {
    return side == Side::Red ? redGaugeX + gaugeStep * slot : blueGaugeX - gaugeStep * slot;
}

// Slots from..to-1 of one side; blue's gauge is the mirror image of red's.
void drawGaugeSlots(Side side, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (side == Side::Red) {
            compose::drawImage(gaugeX(side, i), gaugeY, remainGraph, false);
        } else {
            compose::drawImageMirrored(gaugeX(side, i), gaugeY, remainGraph, false);
        }
    }
}

void setModulation(Modulation m) { compose::setDrawBright(m.r, m.g, m.b); }

constexpr int clockY = 90;
constexpr int clockNarrowX = 380;  // one digit
constexpr int clockWideX = 357;    // two digits
constexpr int32_t clockWarnSeconds = 10;

constexpr const char* star = "\xE2\x98\x85";  // U+2605
constexpr int starY = 140;
constexpr int redStarX = 320;  // first win, nearest the centre; the rest run outward
constexpr int blueStarX = 456;
constexpr int starStep = 24;
constexpr uint32_t starPlaceColour = 0x808080;
constexpr uint32_t starWinColour = 0xffff00;

// The first `count` star places of one side.
void drawStarRow(Side side, int32_t count, uint32_t colour) {
    // A count of zero or less draws nothing. The second star is at x 296 for red and 480 for blue.
    for (int i = 0; i < count; ++i) {
        const int x = side == Side::Red ? redStarX - starStep * i : blueStarX + starStep * i;
        compose::drawText(x, starY, star, colour, font20);
    }
}

}  // namespace

// Chosen for subtractive drawing, where a high channel is taken away from what lies beneath: over
// the white stage an empty gun leaves red, one round leaves yellow, and more leaves a light grey.
Modulation spentSlotModulation(int32_t ammo) {
    if (ammo <= 0) return {0, 192, 192};
    if (ammo == 1) return {0, 0, 192};
    return {64, 64, 64};
}

void drawAmmoGauges(int32_t redAmmo, int32_t blueAmmo) {
    // Clamping keeps both slot ranges inside the gauge, so each slot is drawn once, as loaded
    // below the count or as spent from it upwards. The tint takes the unclamped ammo, as its first
    // case covers negative values too.
    const int red = std::clamp(static_cast<int>(redAmmo), 0, fullGun);
    const int blue = std::clamp(static_cast<int>(blueAmmo), 0, fullGun);
    compose::setBlendMode(compose::BlendMode::Subtract, 255);
    setModulation(spentSlotModulation(redAmmo));
    drawGaugeSlots(Side::Red, red, fullGun);
    setModulation(spentSlotModulation(blueAmmo));
    drawGaugeSlots(Side::Blue, blue, fullGun);
    setModulation(loadedSlot);
    drawGaugeSlots(Side::Red, 0, red);
    drawGaugeSlots(Side::Blue, 0, blue);
    // Brightness and blend mode stay set between draw calls, so both go back to neutral here;
    // otherwise the clock and stars drawn next would be tinted and subtracted.
    compose::setDrawBright(255, 255, 255);
    compose::setBlendMode(compose::BlendMode::None, 255);
}

void drawClock(int32_t timeLeft) {
    const int32_t seconds = clockSeconds(timeLeft);
    // The position changes at 9 and the colour at 10, so 10 is already red but still uses the
    // two-digit place.
    const int x = seconds <= 9 ? clockNarrowX : clockWideX;
    const uint32_t colour = seconds <= clockWarnSeconds ? 0xff0000 : 0xffffff;
    compose::drawFormattedText(x, clockY, colour, font40, "%d", seconds);
}

// Grey places go down first for both sides and the yellow wins are painted over them. In the other
// order the grey stars would hide the wins.
void drawWinStars(int32_t redWins, int32_t blueWins) {
    drawStarRow(Side::Red, winsForMatch, starPlaceColour);
    drawStarRow(Side::Blue, winsForMatch, starPlaceColour);
    drawStarRow(Side::Red, redWins, starWinColour);
    drawStarRow(Side::Blue, blueWins, starWinColour);
}
