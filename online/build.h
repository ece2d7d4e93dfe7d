// This build as the other machine sees it: the protocol it speaks, its
// version, and a fingerprint of its rules. Two machines play only when all
// three agree: builds whose rules differ would go out of step, and the
// fault would seem to lie with the network.
#pragma once

#include <cstdint>
#include <string>

#include "game/advance.h"
#include "online/protocol.h"

struct Build {
    uint16_t protocol = 0;
    std::string gameVersion;
    uint32_t rules = 0;

    bool operator==(const Build&) const = default;
};

// The checksum of a fresh game run through a fixed stretch of play (a match
// started, both sides pressing every control now and then), folded to 32
// bits: a change to the rules that those frames touch changes it.
uint32_t rulesFingerprint(AdvanceFunction rules = ::advance);

// This program.
Build thisBuild();

// The hello that introduces `build` to a host, as a player or a watcher.
protocol::Hello helloFrom(const Build& build, protocol::Role role);

// "VERSION 1.0.0 (PROTOCOL 2, RULES 1A2B3C4D)"; a build known only by its
// protocol is "ANOTHER VERSION (PROTOCOL 3)".
std::string describe(const Build& build);
