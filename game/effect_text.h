// How an effect reads in a trace line (after the frame number), e.g.
// "fire red cell 3 height 86 ammo 4" or "sound 20".
#pragma once

#include <string>

#include "frame/effects.h"

std::string effectText(const Effect& effect);
