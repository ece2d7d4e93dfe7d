// The title screen, and the backdrop it shares with the battle.
#pragma once

void drawBackdrop();
void titleStep();
