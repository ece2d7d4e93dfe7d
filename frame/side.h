// The two sides of a match. Red starts at the lane's first cell, blue at its
// last; wherever a pair is kept (fighters, key maps, gauges), red comes first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class Side : uint8_t { Red = 0, Blue = 1 };

constexpr std::array<Side, 2> bothSides{Side::Red, Side::Blue};

constexpr Side otherSide(Side side) { return side == Side::Red ? Side::Blue : Side::Red; }
// The side's place in a pair: 0 red, 1 blue. Any value but red counts as
// blue, so that a side read from outside never indexes past the pair.
constexpr size_t sideIndex(Side side) { return side == Side::Red ? 0 : 1; }
// The side at a place in a pair, the reverse of sideIndex.
constexpr Side sideAt(int index) { return index == 0 ? Side::Red : Side::Blue; }
