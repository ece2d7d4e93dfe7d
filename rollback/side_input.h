// One side's input for one frame as it travels between two machines: the
// four controls and the R key, one bit each.
#pragma once

#include <cstdint>

#include "frame/keys.h"

using SideInput = uint8_t;

namespace sideinput {
constexpr SideInput Forward = 1 << 0;
constexpr SideInput Back = 1 << 1;
constexpr SideInput Shoot = 1 << 2;
constexpr SideInput Special = 1 << 3;
constexpr SideInput Return = 1 << 4;  // R: back to the title
constexpr SideInput all = 0x1F;       // any other bit is malformed
}  // namespace sideinput

// The local player's input: either key set (W A S D or the arrows, and the
// pads mapped onto them) drives the local side.
SideInput localInputFrom(const KeySnapshot& keys);

// A frame's key snapshot from both sides' inputs: red on W A S D, blue on
// the arrows, R down when either side presses it.
KeySnapshot snapshotFrom(SideInput red, SideInput blue);
