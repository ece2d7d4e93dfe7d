// One frame of the battle scene: lane, fighters, bullets, HUD, announcer.
#pragma once

#include "match/referee.h"

// Reads the battle and never changes it.
void drawBattle(const Battle& battle);
