// libFuzzer target for the decoders of what arrives from the network in an
// online match, and of the beacons of games on this network. Beyond "never
// crashes" it checks what each decoder promises: a message it accepts has
// every field in range, and encoded again it is the same bytes, so nothing
// was read that was not there; a beacon's name is fit to draw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "online/lan_beacon.h"
#include "online/protocol.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

void inputsInRange(const std::vector<Controls>& inputs) {
    if (inputs.size() > protocol::maxInputsPerMessage) broken("more inputs than a message holds");
    for (Controls i : inputs) {
        if ((i.bits & ~Controls::valid) != 0) broken("an input with a bit no key has");
    }
}

// A beacon accepted is exactly as long as it says, its name cut and
// cleaned; encoded again, only the name's bytes may differ.
void checkBeacon(const uint8_t* data, size_t size) {
    const std::optional<lan::Beacon> b = lan::decode(data, size);
    if (!b) return;
    if (size > lan::maxBeaconBytes || b->name.size() > lan::maxNameBytes) broken("a beacon longer than any");
    if (b->port == 0) broken("a beacon naming port 0");
    for (char c : b->name) {
        if (lan::cleanName(std::string(1, c)) != std::string(1, c)) broken("a name with a byte the screen cannot draw");
    }
    const std::vector<uint8_t> again = lan::encode(*b);
    if (again.size() != size || !std::equal(again.begin(), again.begin() + lan::beaconHeaderBytes, data)) {
        broken("an accepted beacon encodes to other numbers");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkBeacon(data, size);
    using Kind = protocol::Decoded::Kind;
    const protocol::Decoded d = protocol::decode(data, size);
    if (d.kind != Kind::Malformed && size > protocol::maxMessageBytes) broken("longer than any message, yet read");
    std::vector<uint8_t> again;
    switch (d.kind) {
    case Kind::Malformed:
    case Kind::OtherVersion: return 0;
    case Kind::Hello:
        if (d.hello.delay > protocol::maxDelay && d.hello.delay != protocol::autoDelay)
            broken("an input delay out of range");
        again = protocol::encode(d.hello);
        break;
    case Kind::Welcome:
        if (d.welcome.musicTracks > 50) broken("more music tracks than the game holds");
        if (d.welcome.delay > protocol::maxDelay) broken("an input delay out of range");
        again = protocol::encode(d.welcome);
        break;
    case Kind::Refuse: again = protocol::encode(d.refuse); break;
    case Kind::Inputs:
        inputsInRange(d.inputs.inputs);
        again = protocol::encode(d.inputs);
        break;
    case Kind::Bye:
        inputsInRange(d.bye.inputs);
        again = protocol::encode(d.bye);
        break;
    case Kind::Desync: again = protocol::encode(d.desync); break;
    case Kind::Ping: again = protocol::encode(d.ping); break;
    case Kind::Pong: again = protocol::encode(d.pong); break;
    case Kind::Resend: again = protocol::encode(d.resend); break;
    case Kind::WatchStart:
        if (d.watchStart.stateBytes > protocol::maxStateBytes) broken("a watcher's start larger than any game");
        again = protocol::encode(d.watchStart);
        break;
    case Kind::WatchState:
        if (d.watchState.bytes.empty() || d.watchState.bytes.size() > protocol::maxStatePiece)
            broken("a piece out of range");
        again = protocol::encode(d.watchState);
        break;
    case Kind::WatchInputs:
        if (d.watchInputs.frames.size() > protocol::maxInputsPerMessage) broken("more frames than a message holds");
        for (const protocol::FramePair& f : d.watchInputs.frames) inputsInRange({f.red, f.blue});
        again = protocol::encode(d.watchInputs);
        break;
    case Kind::WatchAck: again = protocol::encode(d.watchAck); break;
    }
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        broken("accepted bytes encode differently");
    return 0;
}
