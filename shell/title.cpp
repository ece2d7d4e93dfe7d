/*
 * Draws the title screen and starts a match from it. titleStep() handles the start keys before
 * drawing, so the frame that starts a match still paints the backdrop.
 */
#include "shell/title.h"

#include "match/referee.h"
#include "platform/platform.h"
#include "shell/assets.h"
#include "shell/keys.h"
#include "shell/random.h"
#include "shell/scene.h"
#include "shell/trace.h"

void drawBackdrop() {
    platform::drawBox(0, 0, 800, 600, 0xFFFFFF);
    platform::drawBox(0, 0, 800, 75, 0x000000);
    platform::drawBox(0, 525, 800, 600, 0x000000);
}

void titleStep() {
    if (keyCode(scan::W) == 1 || keyCode(scan::Up) == 1) {
        startMatch();
        scene = 1;
        trace::line("scene battle");
        playSe(se::Decide);
        // The guard prevents a modulo by zero; with a bgmCount of 3, a draw of 7 picks 1.
        if (bgmCount > 0) playMusic(static_cast<int>(nextRandom() % static_cast<uint32_t>(bgmCount)));
    }
    drawBackdrop();
    // Shown for 60 frames, hidden for 30.
    if ((frameCount / 30) % 3 != 0) {
        platform::drawText(160, 275, "HOLLOWDRAWN", 0x8080FF, font40);
        platform::drawText(500, 450, "Version1.00", 0xFFFFFF, font20);
    }
}
