/*
 * Paints a frame back to front: the backdrop covers the whole 800 by 600 area, then the title text
 * or the battle goes over it.
 */
#include "shell/screen.h"

#include "catalogue/handles.h"
#include "match/battle_screen.h"
#include "platform/platform.h"

void drawBackdrop() {
    platform::drawBox(0, 0, 800, 600, 0xFFFFFF);
    platform::drawBox(0, 0, 800, 75, 0x000000);
    platform::drawBox(0, 525, 800, 600, 0x000000);
}

void drawTitle(uint32_t frameCount) {
    drawBackdrop();
    // Shown for 60 frames, hidden for 30.
    if ((frameCount / 30) % 3 != 0) {
        // Frames 0 to 29 give 0 and stay blank, 30 to 89 give 1 and 2.
        platform::drawText(160, 275, "HOLLOWDRAWN", 0x8080FF, font40);
        platform::drawText(500, 450, "Version1.00", 0xFFFFFF, font20);
    }
}

void drawFrame(const GameState& game, int32_t scene, uint32_t frameCount) {
    if (scene == 0) {
        drawTitle(frameCount);
    } else {
        drawBackdrop();
        drawBattle(game);
    }
}
