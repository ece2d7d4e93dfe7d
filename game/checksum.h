// The state's canonical byte form and its 64-bit checksum: every field in a
// fixed order, each a little-endian integer of fixed width, so the checksum
// is the same on every machine and build and never sees padding or layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/state.h"

void canonicalBytes(const GameState& game, std::vector<uint8_t>& out);  // replaces `out`
uint64_t checksum(const GameState& game);
// A state from its canonical bytes; false, leaving `game` alone, unless the
// bytes are exactly the canonical form of some state. The values themselves
// are not judged: whoever reads a state from outside decides what it accepts.
bool readCanonicalBytes(const uint8_t* bytes, size_t size, GameState& game);

// The hash the checksum is made with, over any bytes.
uint64_t hashBytes(const uint8_t* bytes, size_t size);

// The first field in which two states differ, as "players[1].ammo 3 vs 4",
// or "" when they are the same.
std::string firstDifference(const GameState& a, const GameState& b);
