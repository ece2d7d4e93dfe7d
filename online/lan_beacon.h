// The beacon a waiting host sends to its own networks so that games there
// can list it without a lobby, and its exact bytes. It is a datagram of its
// own on a port of its own, never mixed with a match's traffic:
//
//   "HDLN" | version | game port (2) | seconds waited (2) | name length | name
//
// numbers big-endian. Whatever arrives on that port comes from anyone, so
// decoding checks the size to the byte and the name is cut and cleaned
// before anybody draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lan {

constexpr uint16_t beaconPort = 27724;
constexpr uint8_t beaconVersion = 1;
constexpr size_t maxNameBytes = 16;
constexpr size_t beaconHeaderBytes = 10;
constexpr size_t maxBeaconBytes = beaconHeaderBytes + maxNameBytes;

struct Beacon {
    uint16_t port = 0;           // where the host waits for a joiner (UDP)
    uint16_t waitedSeconds = 0;  // how long it has waited, at most 65535
    std::string name;            // the host machine's name, as cleanName leaves it
};

std::vector<uint8_t> encode(const Beacon& beacon);
// A beacon of this version with every byte accounted for, else nothing.
std::optional<Beacon> decode(const uint8_t* data, size_t size);

// What the screen's font draws of a name, at most maxNameBytes of it: upper
// case letters, digits, '-', '.' and '_'; anything else becomes '?'.
std::string cleanName(const std::string& name);

}  // namespace lan
