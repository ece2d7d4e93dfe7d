// The state's canonical byte form and its 64-bit checksum: every field in a
// fixed order, each a little-endian integer of fixed width, so the checksum
// is the same on every machine and build and never sees padding or layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/state.h"

void canonicalBytes(const GameState& game, std::vector<uint8_t>& out);  // replaces `out`
uint64_t checksum(const GameState& game);

// The first field in which two states differ, as "players[1].ammo 3 vs 4",
// or "" when they are the same.
std::string firstDifference(const GameState& a, const GameState& b);
