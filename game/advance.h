// One frame of the rules, the only way the game moves on. The frame loop,
// replays, the rollback self-test and online play all run frames through it.
#pragma once

#include "frame/effects.h"
#include "frame/keys.h"
#include "game/state.h"

// Takes `keys` as this frame's snapshot, runs the title screen's start test
// or a battle frame, and counts the frame. `effects` is cleared, then gets
// what the frame asks for, in the order it asks.
void advance(GameState& game, const KeySnapshot& keys, Effects& effects);

// advance() itself, or in tests a frame with a planted fault.
using AdvanceFunction = void (*)(GameState&, const KeySnapshot&, Effects&);
