// Stand-in until the bullet lane lands.
#include "match/bullets.h"

std::deque<BULLET> bullets;

void updateBullets() {}
void drawBullets() {}
void clearBullets() { std::deque<BULLET>().swap(bullets); }
