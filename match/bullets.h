// Bullets in flight on the 13-cell lane, oldest at the front.
#pragma once

#include <cstdint>
#include <deque>

struct BULLET {
    int32_t cell;
    int32_t side;
    int32_t height;
};

extern std::deque<BULLET> bullets;

void updateBullets();
void drawBullets();
void clearBullets();  // empties the queue and releases its storage
