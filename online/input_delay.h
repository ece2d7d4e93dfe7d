// One input delay for both sides, agreed before the match: the larger of
// what the two players asked for, or where neither asked, half the round
// trip in frames, so that a press usually reaches the other machine before
// its frame runs there.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/constants.h"

namespace input_delay {

constexpr int fewest = 1;  // chosen from the round trip: never fewer, never more
constexpr int most = 6;

int agreed(std::optional<int> host, std::optional<int> joiner, uint32_t roundTripMs);

}  // namespace input_delay
