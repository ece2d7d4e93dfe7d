// Stand-in until the sprite tables land.
#include "fighter/player.h"

void PLAYER::draw() const {}
