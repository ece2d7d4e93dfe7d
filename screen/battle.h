// One frame of the battle scene: lane, fighters, bullets, HUD, announcement.
#pragma once

#include "match/referee.h"

// Reads the battle and never changes it.
void drawBattle(const Battle& battle);

// The bullets in flight, each at its cell and height, mirrored for blue.
void drawBullets(const BulletQueue& bullets);
