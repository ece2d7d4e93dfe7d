/*
 * Identifies this build by playing a scripted game and hashing where it ends up, then puts the
 * result into the hello and into readable text. The script must be the same on every machine, so
 * its controls come from integer arithmetic with a constant seed and nothing is read from outside.
 */
#include "online/build.h"

#include <cstdio>

#include "frame/controls.h"
#include "game/checksum.h"
#include "online/protocol.h"

namespace {

constexpr uint32_t fingerprintSeed = 0x5EED;
constexpr int32_t fingerprintTracks = 3;
constexpr uint32_t fingerprintFrames = 900;  // the intro and a good part of the first round

}  // namespace

uint32_t rulesFingerprint(AdvanceFunction rules) {
    GameState game = newGame(fingerprintSeed, fingerprintTracks);
    Effects effects;
    uint32_t draw = fingerprintSeed;
    Controls red, blue;
    for (uint32_t frame = 0; frame < fingerprintFrames; ++frame) {
        if (frame % 6 == 0) {
            draw = draw * 1664525u + 1013904223u;  // a fixed sequence, whatever the platform
            // Each draw gives both sides four control bits, which stay held for six frames.
            red.bits = static_cast<uint8_t>(draw >> 24 & 0x0F);
            blue.bits = static_cast<uint8_t>(draw >> 16 & 0x0F);
        }
        // Red holds nothing in frames 0 and 1, so Shoot goes down at frame 2; it stays down until
        // the draw at frame 6 replaces it.
        if (frame < 2) red = Controls{};
        if (frame == 2) red.hold(Control::Shoot);  // starts the match
        rules(game, snapshotFrom(red, blue), effects);
    }
    const uint64_t sum = checksum(game);
    return static_cast<uint32_t>(sum ^ sum >> 32);
}

Build thisBuild() {
    // Static, so the 900 frames are played only on the first call.
    static const uint32_t rules = rulesFingerprint();
    return {protocol::version, HOLLOWDRAWN_VERSION, rules};
}

std::string describe(const Build& build) {
    if (build.gameVersion.empty()) return "ANOTHER VERSION (PROTOCOL " + std::to_string(build.protocol) + ")";
    // Eight hex digits and the terminating zero.
    char rules[9];
    std::snprintf(rules, sizeof rules, "%08X", build.rules);
    return "VERSION " + build.gameVersion + " (PROTOCOL " + std::to_string(build.protocol) + ", RULES " + rules + ")";
}

protocol::Hello helloFrom(const Build& build, protocol::Role role) {
    protocol::Hello hello;
    hello.protocol = build.protocol;
    hello.gameVersion = build.gameVersion;
    hello.rules = build.rules;
    hello.role = role;
    return hello;
}
