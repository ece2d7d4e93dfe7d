// One frame of the battle scene: lane, fighters, bullets, HUD, announcer.
#pragma once

void drawBattle();
