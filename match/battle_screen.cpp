// Stand-in until the battle screen lands.
#include "match/battle_screen.h"

void drawBattle() {}
