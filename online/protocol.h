// The messages two machines exchange in an online match, and their exact
// bytes. Every message starts with its type; the handshake messages carry
// the protocol's magic and version first, so that any two versions can
// still tell each other apart. Decoding checks every length and range and
// refuses anything else: a datagram from the network is never trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/controls.h"

namespace protocol {

constexpr uint32_t magic = 0x44574C48;  // "HLWD" in little-endian bytes
constexpr uint16_t version = 1;
constexpr uint16_t defaultPort = 27725;
constexpr size_t maxInputsPerMessage = 128;
constexpr size_t maxVersionText = 32;

enum class Type : uint8_t { Hello = 1, Welcome = 2, Refuse = 3, Inputs = 4, Bye = 5, Desync = 6 };

// The joining machine introduces itself.
struct Hello {
    uint16_t protocol = version;
    std::string gameVersion;
};

// The host accepts: both machines start the game from these.
struct Welcome {
    uint16_t protocol = version;
    uint32_t seed = 0;
    uint8_t musicTracks = 0;
};

enum class RefuseReason : uint8_t { Version = 1, Busy = 2 };

// The host turns a joiner away.
struct Refuse {
    uint16_t protocol = version;
    RefuseReason reason = RefuseReason::Version;
    std::string gameVersion;
};

// Sent every frame, unreliably: the sender's inputs the receiver has not
// acknowledged yet (each message carries all of them), what the sender has
// of the receiver's, the sender's clock for time sync, and now and then the
// checksum of a confirmed frame.
struct Inputs {
    uint32_t acknowledged = 0;  // the sender holds the receiver's inputs below this frame
    uint32_t senderFrame = 0;   // the next frame the sender will run
    int8_t advantage = 0;       // how many frames the sender thinks it is ahead
    uint32_t firstFrame = 0;    // frame of inputs[0]
    std::vector<Controls> inputs;
    std::optional<uint32_t> checksumFrame;
    uint64_t checksum = 0;
};

// The sender leaves; its last inputs come along, reliably.
struct Bye {
    uint32_t firstFrame = 0;
    std::vector<Controls> inputs;
};

// The sender found the two games out of step at this frame.
struct Desync {
    uint32_t frame = 0;
};

std::vector<uint8_t> encode(const Hello& m);
std::vector<uint8_t> encode(const Welcome& m);
std::vector<uint8_t> encode(const Refuse& m);
std::vector<uint8_t> encode(const Inputs& m);
std::vector<uint8_t> encode(const Bye& m);
std::vector<uint8_t> encode(const Desync& m);

// What a datagram turned out to be. A handshake message of another protocol
// version decodes as far as its version (`otherVersion`) and no further.
struct Decoded {
    enum class Kind { Malformed, OtherVersion, Hello, Welcome, Refuse, Inputs, Bye, Desync } kind = Kind::Malformed;
    uint16_t otherVersion = 0;
    Hello hello;
    Welcome welcome;
    Refuse refuse;
    Inputs inputs;
    Bye bye;
    Desync desync;
};

Decoded decode(const uint8_t* data, size_t size);

}  // namespace protocol
