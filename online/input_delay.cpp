/*
 * Settles the delay from the players' requests, which stand unclamped, or else from the round
 * trip, kept between fewest and most.
 */
#include "online/input_delay.h"

#include <algorithm>
#include <cmath>

namespace input_delay {

int agreed(std::optional<int> host, std::optional<int> joiner, uint32_t roundTripMs) {
    // A missing request counts as 0, so a host's 3 against no request gives 3.
    if (host || joiner) return std::max(host.value_or(0), joiner.value_or(0));
    const int half = static_cast<int>(std::ceil(static_cast<double>(roundTripMs) / 2.0 / framePeriodMs));
    return std::clamp(half, fewest, most);
}

}  // namespace input_delay
