// Where a fighter's picture goes (which picture it is: fighter/poses.h): a
// pure function of its side, cell and action, kept apart from the drawing so
// it can be checked alone.
#pragma once

#include <cstdint>

#include "frame/side.h"

// The left edge of the fighter's picture. Blue is drawn mirrored, and its
// wide moving pictures are shifted so the fighter stays on its cell.
int32_t spriteX(Side side, int32_t pos, int32_t action);

constexpr int32_t spriteY = 315;

class Fighter;

// The fighter's picture, drawn subtractively over the stage in its side's tint.
void drawFighter(const Fighter& fighter);
